/*
 * Generates HTML reports into a temporary folder, with the styles of the source tree, and checks
 * the pages three ways: against golden files, by searching their text, and by following their
 * links with an HTML parser. A report with case information consists of several pages: a frame
 * page with a sidebar, a case information page that the frame opens first, and the plugin pages.
 * expectFrameOpens reads the links of a frame page through htmlTexts and then has expectShows
 * check the pages behind them. On these helpers rest the tests of clashing and overlong names. The
 * remaining tests cover escaping, the copied styles folder and the errors of failed reports.
 */
#include "core/Services/ReportServices/HTMLReport/HTMLReportService.h"

#include "core/Models/Plugin.h"
#include "core/Services/FileWriteService.h"
#include "core/Services/ReportServices/HTMLReport/HTMLBuilder.h"
#include "core/Extensions/StringExtensions.h"
#include "core/Services/ReportServices/tests/ReportTestSupport.h"
#include "core/Utils/AtomicFileWriter.h"
#include "testing/NamedPipe.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace quarn {
namespace {

using testing::makePlugin;
using testing::makeTable;
using testing::contentOf;
using testing::sampleCaseInfo;
using testing::xmllintText;

// Taken from the source tree, so the tests copy the styles that real reports use and need no
// installed program.
const std::filesystem::path styles =
    std::filesystem::path(QUARN_SOURCE_DIR) / "core/Services/ReportServices/HTMLReport/_elements";

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

class HTMLReportServiceTest : public ::testing::Test {
protected:
    testing::TemporaryDirectory folder;
    // The third argument is the folder copied next to the reports. Tests of failing styles build a
    // service of their own with another folder there.
    HTMLReportService service{FileWriteService(), FileManagerService(), styles};
};

TEST_F(HTMLReportServiceTest, CaseReportLinksItsOwnStylesFolder)
{
    const auto url = service.generateCaseReport(folder.path(), "Case", std::nullopt, "Case 42", "First look",
                                                sampleCaseInfo());
    EXPECT_EQ(url, folder / "Case.html");
    // A case report keeps its styles in ".temp/_elements" beside the page. Plugin reports have
    // theirs below "Reports/HTML Reports", so a case report alone must not create "Reports".
    EXPECT_TRUE(std::filesystem::exists(folder / ".temp/_elements/MDB-Free_4.13.0/js/jquery.min.js"));
    EXPECT_FALSE(std::filesystem::exists(folder / "Reports"));
    const std::string page = contentOf(url);
    testing::expectMatchesGolden(page, "case-report.html");
    EXPECT_FALSE(contains(page, "<img")) << "no logo was given";
    // Links relative to the page keep working after the folder has been moved or copied elsewhere.
    EXPECT_FALSE(contains(page, folder.path().string())) << "pages must not name where they were written";
}

TEST_F(HTMLReportServiceTest, PluginPageShowsEvidenceAsText)
{
    // The second row has one cell for two columns, and the second header is itself markup, so
    // headers and short rows are tried along with the cells.
    const auto table = makeTable({"Title", "<i>Header</i>"},
                                 {{"<script>alert(1)</script>", "a & b\nsecond line"}, {"\"quoted\" 'single'"}});
    const auto plugin = makePlugin("Notes", "All <b>notes</b>", table, "/Users/a/Notes.db\n/Users/b/Notes.db");
    const auto url = service.generatePluginReport(folder.path(), "Notes", std::nullopt, {}, *plugin);
    ASSERT_TRUE(url);
    EXPECT_EQ(*url, folder / "Reports/HTML Reports/Notes.html");
    const std::string page = contentOf(*url);
    testing::expectMatchesGolden(page, "plugin-report.html");
    EXPECT_FALSE(contains(page, "<script>alert(1)"));
    EXPECT_TRUE(contains(page, "<td>&lt;script&gt;alert(1)&lt;/script&gt;</td>"));
    // The text is escaped before its line breaks become <br>. In the other order the tag would be
    // escaped too and appear as text.
    EXPECT_TRUE(contains(page, "<td>a &amp; b<br>second line</td>"));
    // The missing cell is still written as an empty one, which keeps the row as wide as the
    // header.
    EXPECT_TRUE(contains(page, "<td>&quot;quoted&quot; &#39;single&#39;</td><td></td>"));
    EXPECT_TRUE(contains(page, "<th class=\"th-sm\">&lt;i&gt;Header&lt;/i&gt;</th>"));
    EXPECT_TRUE(contains(page, "All &lt;b&gt;notes&lt;/b&gt;"));
    EXPECT_TRUE(contains(page, "Notes located at:<br>/Users/a/Notes.db<br>/Users/b/Notes.db</p>"));
    // Only the plugin page: no frame page without case information.
    EXPECT_FALSE(std::filesystem::exists(folder / "Reports/HTML Reports/Home.html"));
}

TEST_F(HTMLReportServiceTest, SidebarCarriesNamesOutsideScripts)
{
    // Placed inside a quoted script argument, this name would end the string and run a call of its
    // own. HTML escaping alone would not help there, since a browser decodes &#39; in an onclick
    // attribute before it runs the script.
    const std::string name = "x'); alert(1); ('";
    Plugin plugin(UUID(), name, std::nullopt, {}, std::nullopt, std::nullopt, 0, false, "", std::nullopt, nullptr,
                  false);
    const HTMLNavSections sections{std::make_shared<PluginGroup>(UUID(), "Apps <&>", std::vector{plugin}, std::nullopt)};
    const std::string body = HTMLBuilder::buildGlobalReportBody(sections, std::nullopt, "./s/", "Home.html");
    EXPECT_FALSE(contains(body, "alert(1)'")) << "a name reached script text";
    // The file name is first encoded for a URL, then escaped for the attribute: the spaces become
    // %20 and the quotes &#39;.
    EXPECT_TRUE(contains(body, "data-report=\"./x&#39;);%20alert(1);%20(&#39;.html\""));
    // The script text is a constant that fetches the file name from the data-report attribute at
    // the click, so the name is read as data and never parsed as script.
    EXPECT_TRUE(contains(body, "onclick=\"loadReport(this, this.getAttribute('data-report'))\""));
    EXPECT_TRUE(contains(body, "<span data-feather=\"cpu\"></span> x&#39;); alert(1); (&#39;</a>"));
    EXPECT_TRUE(contains(body, ">Apps &lt;&amp;&gt;</h6>"));
}

TEST_F(HTMLReportServiceTest, PluginReportWithCaseInformationWrapsItsPageInAFrame)
{
    // The plugin's name and the file name differ on purpose: the frame page is named after the
    // first, the plugin page after the second.
    const auto plugin = makePlugin("Safari History", std::nullopt, makeTable({"URL"}, {{"https://a.example"}}), "",
                                   true);
    const auto url = service.generatePluginReport(folder.path(), "safari", std::nullopt, sampleCaseInfo(), *plugin);
    ASSERT_TRUE(url);
    // The returned path is that of the frame page, the one to open, although the plugin page was
    // written under the name asked for.
    EXPECT_EQ(*url, folder / "Reports/HTML Reports/Safari History Report.html");
    const std::string frame = contentOf(*url);
    testing::expectMatchesGolden(frame, "frame-page.html");
    // The sidebar opens the page that was written.
    EXPECT_TRUE(std::filesystem::exists(folder / "Reports/HTML Reports/safari.html"));
    EXPECT_TRUE(contains(frame, "data-report=\"./safari.html\""));
    const std::string home = contentOf(folder / "Reports/HTML Reports/Home.html");
    EXPECT_TRUE(contains(home, "Timestamps Types"));
    EXPECT_TRUE(contains(home, "<h1><b>Safari History Report</b></h1>"));

    // The legend is shown once.
    service.generateGlobalReport(folder.path(), "Again", std::nullopt, "Again", sampleCaseInfo(), {}, {});
    // The same service object wrote both reports and the second one replaced Home.html. A legend
    // remembered from the first plugin would show up here.
    EXPECT_FALSE(contains(contentOf(folder / "Reports/HTML Reports/Home.html"), "Timestamps Types"));
}

// A link of a frame page: its label and the file of the report folder it opens.
struct FrameLink {
    std::string label;
    // Relative to the report folder, with the URL encoding undone and without a leading "./".
    std::string file;
    friend bool operator==(const FrameLink&, const FrameLink&) = default;
};

// Lets gtest print a mismatch of links as "label -> file" instead of as raw bytes.
std::ostream& operator<<(std::ostream& stream, const FrameLink& link)
{
    return stream << link.label << " -> " << link.file;
}

// What a page shows: an XPath expression and its text there.
struct Shown {
    // May yield a string or a number: concat in htmlTexts turns either into text, which is why
    // counts are compared with "1" or "0".
    std::string path;
    std::string text;
};
using PageContent = std::vector<Shown>;

// The page is recognised by its heading and by the first value of the case table, which is 42 for
// sampleCaseInfo. normalize-space ignores the white space around the heading.
PageContent caseInformationPage(std::optional<std::string> documentTitle = std::nullopt)
{
    PageContent content{{"normalize-space(//h2)", "Case Information"}, {"string(//table//tr[1]/td[2])", "42"}};
    // Without a title the h1 is left unchecked. That is needed where two reports share the page
    // and the later one has put its own title there.
    if (documentTitle)
        content.push_back({"string(//h1)", *documentTitle});
    return content;
}

// The title and the first cell together tell whose page it is, so a page overwritten by another
// plugin's is noticed even though its file exists.
PageContent pluginPage(const std::string& title, const std::string& firstCell)
{
    return {{"string(//h3)", title}, {"string(//tbody/tr[1]/td[1])", firstCell}};
}

// The string values of `paths` over an HTML page, read by one run of xmllint's
// HTML parser. The texts these tests read hold no tab.
std::vector<std::string> htmlTexts(const std::filesystem::path& page, const std::vector<std::string>& paths)
{
    // Starting with an empty string lets each path be added in the same way, with a comma in
    // front. The paths a and b give concat('', a, '<tab>', b, '<tab>') with real tabs.
    std::string joined = "concat(''";
    for (const std::string& path : paths)
        joined += ", " + path + ", '\t'";
    joined += ")";
    std::vector<std::string> texts;
    std::istringstream read(xmllintText(page, joined, testing::Markup::html));
    // Splitting at tabs keeps line breaks inside a text, and an empty text still counts, as a tab
    // ends it too.
    for (std::string text; std::getline(read, text, '\t');)
        texts.push_back(text);
    // A line end printed after the last tab would count as one more text and is dropped here.
    // Output that is too short is filled up with empty texts, so callers can index the result like
    // `paths`.
    texts.resize(paths.size());
    return texts;
}

void expectShows(const std::filesystem::path& page, const PageContent& content)
{
    // The paths are gathered first so that a page costs one run of the parser, however many texts
    // are checked.
    std::vector<std::string> paths;
    for (const Shown& shown : content)
        paths.push_back(shown.path);
    const std::vector<std::string> texts = htmlTexts(page, paths);
    for (std::size_t index = 0; index < content.size(); ++index)
        EXPECT_EQ(texts[index], content[index].text) << page.filename() << ": " << content[index].path;
}

// The frame page (which shows `frameContent`) links to the pages of
// `expected`, its frame's first page and then its sidebar's entries in order,
// and every page it opens is there, is not a frame page and shows what each
// entry to it promises, as an HTML parser reads them.
void expectFrameOpens(const std::filesystem::path& frame,
                      const std::vector<std::pair<FrameLink, PageContent>>& expected, PageContent frameContent = {})
{
    // The parameter is a copy, so the check for exactly one report frame can be added to whatever
    // the caller asked for.
    frameContent.push_back({"count(//iframe[@id='reportFrame'])", "1"});
    expectShows(frame, frameContent);
    // The first text is the address the frame opens at the start, the second the number of sidebar
    // entries, still as text.
    const std::vector<std::string> head =
        htmlTexts(frame, {"string(//iframe[@id='reportFrame']/@src)", "count(//a[@data-report])"});
    // The frame's own page goes first under the made-up label "frame", the place it has in
    // `expected`.
    std::vector<FrameLink> links{{"frame", decodedURLPath(head[0])}};
    std::vector<std::string> entries;
    for (int index = 1; index <= std::stoi(head[1]); ++index) {
        // XPath counts from 1. The parentheses pick the n-th link of the whole page; without them
        // the number would count among the links of one parent element.
        const std::string entry = "(//a[@data-report])[" + std::to_string(index) + "]";
        entries.push_back("normalize-space(" + entry + ")");
        entries.push_back("string(" + entry + "/@data-report)");
    }
    const std::vector<std::string> texts = htmlTexts(frame, entries);
    // The texts come in pairs, label then file, as they were asked for above.
    for (std::size_t index = 0; index + 1 < texts.size(); index += 2) {
        std::string file = decodedURLPath(texts[index + 1]);
        // "./Calls.html" becomes "Calls.html", the form the expectations use and one that can be
        // appended to the report folder.
        if (file.starts_with("./"))
            file.erase(0, 2);
        links.push_back({texts[index], file});
    }
    std::vector<FrameLink> expectedLinks;
    // Expectations are merged by file. Home.html, for instance, is opened by the frame and by the
    // entry "Case Information", and is then read once for both.
    std::map<std::string, PageContent> expectedPages;
    for (const auto& [link, content] : expected) {
        expectedLinks.push_back(link);
        PageContent& page = expectedPages[link.file];
        page.insert(page.end(), content.begin(), content.end());
    }
    // Compares the order and the number of links too, so an entry too many or in the wrong place
    // fails.
    EXPECT_EQ(links, expectedLinks);
    for (auto& [file, content] : expectedPages) {
        const std::filesystem::path page = frame.parent_path() / file;
        // A failed ASSERT leaves only this helper; the test that called it goes on with its next
        // step.
        ASSERT_TRUE(std::filesystem::is_regular_file(page)) << file << " is missing";
        EXPECT_NE(page.filename(), frame.filename()) << "the frame page opens itself";
        // A page with a frame of its own would be a frame page shown inside the frame, so none of
        // the opened pages may hold one.
        content.push_back({"count(//iframe)", "0"});
        expectShows(page, content);
    }
}

// A sidebar section listing plugin pages by name.
HTMLNavSections listing(const std::vector<std::string>& names)
{
    // Only the names are filled in, because the sidebar derives both the label and the file of an
    // entry from the name.
    std::vector<Plugin> plugins;
    for (const std::string& name : names)
        plugins.emplace_back(UUID(), name, std::nullopt, std::vector<std::string>{}, std::nullopt, std::nullopt, 0,
                             false, "", std::nullopt, nullptr, false);
    return {std::make_shared<PluginGroup>(UUID(), "Apps", plugins, std::nullopt)};
}

// Plugin pages keep the names they were asked for, and the other pages give way. The frame page
// takes the first free name, counting from 2, and the case information page then avoids both the
// frame page and the plugin pages.
TEST_F(HTMLReportServiceTest, NoPageOfAReportReplacesAnotherPageItWritesOrLinksTo)
{
    using PluginData = std::shared_ptr<QuarnReportDataModel>;
    using Report = std::function<std::optional<std::filesystem::path>(HTMLReportService&, const std::filesystem::path&)>;
    // The two plugins have different first cells, so that a page shows which of them it was
    // written for.
    const PluginData calls = makePlugin("Calls", std::nullopt, makeTable({"Number"}, {{"+1 555 0100"}}));
    const PluginData notes = makePlugin("Notes", std::nullopt, makeTable({"Title"}, {{"Groceries"}}));
    const auto pluginReport = [](std::string fileName, PluginData plugin) -> Report {
        // Captures copies, since the returned function is run after the parameters of the outer
        // lambda have gone.
        return [=](HTMLReportService& writer, const std::filesystem::path& to) {
            return writer.generatePluginReport(to, fileName, std::nullopt, sampleCaseInfo(), *plugin);
        };
    };
    // Plugin pages written by plugin reports, then a global report whose sidebar opens them.
    const auto globalReport = [](std::string fileName, std::vector<std::pair<std::string, PluginData>> pages) -> Report {
        return [=](HTMLReportService& writer, const std::filesystem::path& to) {
            std::vector<std::string> names;
            for (const auto& [name, plugin] : pages) {
                // Without case information this writes the plugin page alone, so no Home.html or
                // frame page from this step gets in the way of the global report.
                writer.generatePluginReport(to, name, std::nullopt, {}, *plugin);
                names.push_back(name);
            }
            // The plugin list is empty and the pages are named in the sections only: their names
            // must be kept free although this report does not write them itself.
            return writer.generateGlobalReport(to, fileName, std::nullopt, "Case 42", sampleCaseInfo(), {},
                                               listing(names));
        };
    };
    struct Case {
        // Also used as the name of the case's output folder, so it must be unique and hold no
        // slash.
        const char* description;
        Report report;
        std::string framePage;
        // The page the frame opens first, then the sidebar entries from top to bottom.
        std::vector<std::pair<FrameLink, PageContent>> links;
    };
    const std::vector<Case> cases{
        {"a plugin report with case information, named as its frame page would be",
         pluginReport("Calls Report", calls),
         "Calls Report 2.html",
         {{{"frame", "Home.html"}, caseInformationPage("Calls Report")},
          {{"Case Information", "Home.html"}, {}},
          {{"Calls Report", "Calls Report.html"}, pluginPage("Calls", "+1 555 0100")}}},
        {"a global report named like a plugin page its sidebar opens",
         globalReport("Calls", {{"Calls", calls}, {"Notes", notes}}),
         "Calls 2.html",
         {{{"frame", "Home.html"}, caseInformationPage("Case 42")},
          {{"Case Information", "Home.html"}, {}},
          {{"Calls", "Calls.html"}, pluginPage("Calls", "+1 555 0100")},
          {{"Notes", "Notes.html"}, pluginPage("Notes", "Groceries")}}},
        {"a global report named like plugin pages, one of them its first free name",
         globalReport("Calls", {{"Calls", calls}, {"Calls 2", notes}}),
         "Calls 3.html",
         {{{"frame", "Home.html"}, caseInformationPage()},
          {{"Case Information", "Home.html"}, {}},
          {{"Calls", "Calls.html"}, pluginPage("Calls", "+1 555 0100")},
          {{"Calls 2", "Calls 2.html"}, pluginPage("Notes", "Groceries")}}},
        {"a global report named Home, beside a plugin page named Home 2",
         globalReport("Home", {{"Notes", notes}, {"Home 2", calls}}),
         "Home.html",
         {{{"frame", "Home 3.html"}, caseInformationPage()},
          {{"Case Information", "Home 3.html"}, {}},
          {{"Notes", "Notes.html"}, pluginPage("Notes", "Groceries")},
          {{"Home 2", "Home 2.html"}, pluginPage("Calls", "+1 555 0100")}}},
        {"a global report named Home, beside a plugin page named Home",
         globalReport("Home", {{"Home", notes}}),
         "Home 2.html",
         {{{"frame", "Home 3.html"}, caseInformationPage()},
          {{"Case Information", "Home 3.html"}, {}},
          {{"Home", "Home.html"}, pluginPage("Notes", "Groceries")}}},
        {"a plugin report named Home with case information",
         pluginReport("Home", notes),
         "Notes Report.html",
         {{{"frame", "Home 2.html"}, caseInformationPage("Notes Report")},
          {{"Case Information", "Home 2.html"}, {}},
          {{"Home", "Home.html"}, pluginPage("Notes", "Groceries")}}},
        // A case-insensitive file system (the Mac's, exFAT) takes these names for one.
        {"a global report named like a plugin page its sidebar opens, but for letter case",
         globalReport("Calls", {{"calls", calls}}),
         "Calls 2.html",
         {{{"frame", "Home.html"}, caseInformationPage("Case 42")},
          {{"Case Information", "Home.html"}, {}},
          {{"calls", "calls.html"}, pluginPage("Calls", "+1 555 0100")}}},
        {"a global report whose sidebar opens a plugin page named home",
         globalReport("Case", {{"home", notes}}),
         "Case.html",
         {{{"frame", "Home 2.html"}, caseInformationPage("Case 42")},
          {{"Case Information", "Home 2.html"}, {}},
          {{"home", "home.html"}, pluginPage("Notes", "Groceries")}}},
        {"a plugin report with case information, named as its frame page would be but for letter case",
         pluginReport("calls report", calls),
         "Calls Report 2.html",
         {{{"frame", "Home.html"}, caseInformationPage("Calls Report")},
          {{"Case Information", "Home.html"}, {}},
          {{"calls report", "calls report.html"}, pluginPage("Calls", "+1 555 0100")}}},
        {"a global report named like a plugin page its sidebar opens, but for letter case and composition",
         globalReport("R\u00C9SUM\u00C9", {{"Re\u0301sume\u0301", notes}}),
         "R\u00C9SUM\u00C9 2.html",
         {{{"frame", "Home.html"}, caseInformationPage("Case 42")},
          {{"Case Information", "Home.html"}, {}},
          {{"Re\u0301sume\u0301", "Re\u0301sume\u0301.html"}, pluginPage("Notes", "Groceries")}}},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.description);
        // A folder for each case, so that pages of an earlier case cannot take a name in a later
        // one.
        const std::filesystem::path to = folder / example.description;
        const std::filesystem::path reportFolder = to / "Reports/HTML Reports";
        const auto url = example.report(service, to);
        ASSERT_TRUE(url);
        EXPECT_EQ(*url, reportFolder / example.framePage);
        expectFrameOpens(*url, example.links);
    }
}

TEST_F(HTMLReportServiceTest, APluginTitleAsLongAsTheFileSystemHoldsIsWritten)
{
    // " Report.html" takes 12 bytes, which leaves 243 for the title. The frame page's name is then
    // exactly 255 bytes long and must be used whole, without a digest.
    const std::string title(255 - std::string(" Report.html").size(), 't');
    const auto plugin = makePlugin(title, std::nullopt, makeTable({"URL"}, {{"https://a.example"}}), "", false);
    const auto url = service.generatePluginReport(folder.path(), "long", std::nullopt, sampleCaseInfo(), *plugin);
    ASSERT_TRUE(url);
    EXPECT_EQ(*url, folder / "Reports/HTML Reports" / (title + " Report.html"));
    EXPECT_TRUE(contains(contentOf(*url), "data-report=\"./long.html\""));
}

// A title too long for a file name makes a frame page whose file name is the
// longest start of "<title> Report" that fits, cut between characters, followed
// by a digest of the whole name; its pages still show the whole title. A file
// name the caller gives is never cut.
TEST_F(HTMLReportServiceTest, APluginTitleTooLongForAFileNameIsCutInTheFrameFileNameOnly)
{
    const std::filesystem::path reportFolder = folder / "Reports/HTML Reports";
    // Made beforehand so that the name limit is asked of a folder that exists.
    std::filesystem::create_directories(reportFolder);
    const std::size_t longest = longestFileName(reportFolder);
    const std::string html = ".html";
    const std::string latin(300, 'T');
    std::string cjk;
    // 84 characters of three bytes are 252 bytes: the title alone would fit into 255, but not with
    // the 12 bytes of " Report.html". Counting characters instead of bytes would miss that.
    for (int count = 0; count < 84; ++count)
        cjk += "\xE9\x80\x9A"; // U+901A
    // The frame page of `title` written at `url` for the plugin page `fileName`,
    // ending in `number` where that keeps it apart from the plugin page.
    const auto expectCutFramePage = [&](const std::filesystem::path& url, const std::string& title,
                                        const std::string& fileName, const std::string& number,
                                        const std::string& cell) {
        EXPECT_EQ(url.parent_path(), reportFolder);
        const std::string name = url.filename().string();
        EXPECT_LE(name.size(), longest);
        const std::size_t digestDigits = 16;
        // A space, the digest, the number and ".html": 22 bytes without a number, 24 with " 2".
        const std::size_t endingSize = 1 + digestDigits + number.size() + html.size();
        ASSERT_GT(name.size(), endingSize) << name;
        const std::string ending = name.substr(name.size() - endingSize);
        EXPECT_EQ(ending[0], ' ') << name;
        // The search starts after the space, so the first character that is no hex digit must
        // stand at 17, right behind sixteen digits.
        EXPECT_EQ(ending.find_first_not_of("0123456789abcdef", 1), 1 + digestDigits) << name;
        EXPECT_TRUE(ending.ends_with(number + html)) << name;
        const std::string whole = title + " Report";
        const std::string cut = name.substr(0, name.size() - endingSize);
        EXPECT_TRUE(whole.starts_with(cut)) << name;
        // Makes sure that a character follows the cut, which the checks below read.
        ASSERT_LT(cut.size(), whole.size());
        // Measures the character after the cut: in UTF-8 its further bytes have the form 10xxxxxx.
        // At the end of the string the loop stops at the terminating zero.
        std::size_t nextCharacter = 1;
        while ((static_cast<unsigned char>(whole[cut.size() + nextCharacter]) & 0xC0) == 0x80)
            ++nextCharacter;
        EXPECT_NE(static_cast<unsigned char>(whole[cut.size()]) & 0xC0, 0x80) << "cut inside a character";
        // One more character must not have fitted. With a limit of 255 and an ending of 22 bytes,
        // 233 are left: 233 letters, or 77 CJK characters in 231 bytes, since a 78th would make
        // 256 in all.
        EXPECT_GT(cut.size() + nextCharacter + endingSize, longest) << "cut too short";

        expectFrameOpens(url,
                         {{{"frame", "Home.html"}, caseInformationPage(whole)},
                          {{"Case Information", "Home.html"}, {}},
                          {{fileName, fileName + html}, pluginPage(title, cell)}},
                         {{"string(/html/head/title)", whole}});
    };
    // The title names the frame page and `fileName` the plugin page, so a call can make the two
    // clash.
    const auto report = [&](const std::string& title, const std::string& fileName, const std::string& cell) {
        const auto plugin = makePlugin(title, std::nullopt, makeTable({"Number"}, {{cell}}));
        return service.generatePluginReport(folder.path(), fileName, std::nullopt, sampleCaseInfo(), *plugin);
    };
    for (const auto& [description, title] : {std::pair{"300 bytes", latin}, {"84 CJK characters", cjk}}) {
        SCOPED_TRACE(description);
        // Differs between the two titles, so a page left over from the first round would not pass
        // in the second.
        const std::string cell = std::string("call of ") + description;
        const auto url = report(title, "Calls", cell);
        ASSERT_TRUE(url);
        expectCutFramePage(*url, title, "Calls", "", cell);

        // A plugin page named as the cut frame page moves the next frame page off its name.
        const std::string framePage = url->stem().string();
        // The plugin page now takes the name of the earlier frame page. The new frame page ends in
        // " 2", and its start has two bytes less to fit into.
        const auto next = report(title, framePage, cell);
        ASSERT_TRUE(next);
        expectCutFramePage(*next, title, framePage, " 2", cell);
    }

    const auto plugin = makePlugin("Calls", std::nullopt, makeTable({"Number"}, {{"1"}}));
    // The 300 bytes are now the caller's file name, which is refused instead of shortened, here
    // and for a global report.
    EXPECT_THROW(service.generatePluginReport(folder.path(), latin, std::nullopt, sampleCaseInfo(), *plugin),
                 FileWriterError);
    EXPECT_THROW(service.generateGlobalReport(folder.path(), latin, std::nullopt, "Case 42", sampleCaseInfo(), {},
                                              listing({"Calls"})),
                 FileWriterError);
}

// Titles alike up to the cut of their frame page's file name still make frame
// pages of their own: a later report leaves an earlier one's frame page as it
// was, and each frame page opens its own plugin.
TEST_F(HTMLReportServiceTest, TitlesAlikeUpToTheCutMakeFramePagesOfTheirOwn)
{
    std::string emoji;
    // 70 characters of four bytes make 280 bytes, so this title is past the limit before its
    // ending is added.
    for (int count = 0; count < 70; ++count)
        emoji += "\xF0\x9F\x98\x80"; // U+1F600
    const std::string latin(300, 'T');
    for (const auto& [description, start] : {std::pair{"300 Latin letters", latin}, {"70 emoji", emoji}}) {
        SCOPED_TRACE(description);
        const std::filesystem::path to = folder / description;
        std::vector<std::filesystem::path> framePages;
        std::string firstFramePage;
        // The titles differ in their last character only, far behind the cut, so the digest alone
        // can tell the file names apart.
        for (const std::string ending : {"1", "2"}) {
            const auto plugin = makePlugin(start + ending, std::nullopt, makeTable({"Number"}, {{"call " + ending}}));
            const auto url =
                service.generatePluginReport(to, "Calls " + ending, std::nullopt, sampleCaseInfo(), *plugin);
            ASSERT_TRUE(url);
            framePages.push_back(*url);
            // Read before the second report runs, to be compared with the same file afterwards.
            if (firstFramePage.empty())
                firstFramePage = contentOf(*url);
        }
        EXPECT_NE(framePages[0], framePages[1]);
        // Compared inside EXPECT_TRUE, so a failure prints the message and not two whole pages.
        EXPECT_TRUE(contentOf(framePages[0]) == firstFramePage) << "the second report changed the first one's frame page";
        for (const std::string ending : {"1", "2"}) {
            const std::filesystem::path& framePage = framePages[ending == "1" ? 0 : 1];
            // Both reports share the case information page, which the later one wrote.
            expectFrameOpens(framePage,
                             {{{"frame", "Home.html"}, caseInformationPage()},
                              {{"Case Information", "Home.html"}, {}},
                              {{"Calls " + ending, "Calls " + ending + ".html"},
                               pluginPage(start + ending, "call " + ending)}},
                             {{"string(/html/head/title)", start + ending + " Report"}});
        }
    }
}

TEST_F(HTMLReportServiceTest, StylesAreCopiedOncePerFolder)
{
    service.generateCaseReport(folder.path(), "One", std::nullopt, "T", std::nullopt, {});
    // Serves as a marker: a second copy of the styles would bring the file back. The folder left
    // by the first report is taken as it is, without a look at what it holds.
    std::filesystem::remove(folder / ".temp/_elements/dashboard.css");
    service.generateCaseReport(folder.path(), "Two", std::nullopt, "T", std::nullopt, {});
    EXPECT_FALSE(std::filesystem::exists(folder / ".temp/_elements/dashboard.css"));
}

TEST_F(HTMLReportServiceTest, AFailedStylesCopyLeavesNothingForLaterReports)
{
    // A styles folder whose copy fails part way: a named pipe among its files.
    const std::filesystem::path brokenStyles = folder / "broken styles";
    std::filesystem::copy(styles, brokenStyles, std::filesystem::copy_options::recursive);
    testing::makeNamedPipe(brokenStyles / "pipe");
    // Kept apart from the broken styles, so that what is found below it was put there by the
    // service.
    const std::filesystem::path output = folder / "output";
    HTMLReportService withBrokenStyles(FileWriteService(), FileManagerService(), brokenStyles);
    try {
        withBrokenStyles.generateCaseReport(output, "Case", std::nullopt, "T", std::nullopt, {});
        // Unlike FAIL, this does not leave the test, so the state of the folder is still checked.
        ADD_FAILURE() << "no error";
    } catch (const ReportServiceError& error) {
        EXPECT_EQ(error.code(), 405);
        EXPECT_STREQ(error.what(), "Styles directory not found.");
    }
    // Since an existing styles folder is used without another copy, a half-filled one left here
    // would spoil later reports into the same folder.
    EXPECT_EQ(testing::folderContents(output / ".temp"), (std::map<std::string, std::string>{}));

    service.generateCaseReport(output, "Case", std::nullopt, "T", std::nullopt, {});
    EXPECT_EQ(testing::folderContents(output / ".temp/_elements"), testing::folderContents(styles));
    // One entry more than the styles hold: the folder "_elements" itself. A leftover of the failed
    // or the finished copy would raise the count.
    EXPECT_EQ(testing::folderContents(output / ".temp").size(), testing::folderContents(styles).size() + 1)
        << "nothing but the styles folder";
}

TEST_F(HTMLReportServiceTest, MissingStylesFailEveryReport)
{
    HTMLReportService withoutStyles(FileWriteService(), FileManagerService(), folder / "nowhere");
    const auto plugin = makePlugin("Notes", std::nullopt, makeTable({"Title"}, {{"x"}}));
    // The three kinds of report run through the same checks. ADD_FAILURE lets the loop go on, so
    // one report without an error does not hide the others.
    for (const auto& report : std::vector<std::function<void()>>{
             [&] { withoutStyles.generateCaseReport(folder.path(), "C", std::nullopt, "T", std::nullopt, {}); },
             [&] { withoutStyles.generatePluginReport(folder.path(), "P", std::nullopt, {}, *plugin); },
             [&] { withoutStyles.generateGlobalReport(folder.path(), "G", std::nullopt, "T", {}, {}, {}); }}) {
        try {
            report();
            ADD_FAILURE() << "no error";
        } catch (const ReportServiceError& error) {
            EXPECT_EQ(error.domain(), "HTMLReportService");
            // 405 stands for the styles; a report folder that cannot be made gives 404.
            EXPECT_EQ(error.code(), 405);
            EXPECT_STREQ(error.what(), "Styles directory not found.");
        }
    }
}

TEST_F(HTMLReportServiceTest, ReportFolderThatCannotBeMadeFailsTheReport)
{
    // A plain file holds the name "Reports", so no folder can be created below it.
    testing::putFile(folder / "Reports", "a file where the folder belongs");
    const auto plugin = makePlugin("Notes", std::nullopt, makeTable({"Title"}, {{"x"}}));
    try {
        service.generatePluginReport(folder.path(), "P", std::nullopt, {}, *plugin);
        FAIL() << "no error";
    } catch (const ReportServiceError& error) {
        EXPECT_EQ(error.domain(), "HTMLReportService");
        EXPECT_EQ(error.code(), 404);
        EXPECT_STREQ(error.what(), "HTML Report directory not found.");
    }
}

TEST_F(HTMLReportServiceTest, BlankFileNameIsRefusedAfterTheStylesAreReady)
{
    const auto plugin = makePlugin("Notes", std::nullopt, makeTable({"Title"}, {{"x"}}));
    EXPECT_THROW(service.generatePluginReport(folder.path(), "  ", std::nullopt, {}, *plugin), FileWriterError);
    // The styles are copied before the name is looked at, and they stay after the refusal.
    EXPECT_TRUE(std::filesystem::exists(folder / "Reports/HTML Reports/.temp/_elements/all.css"));
}

TEST_F(HTMLReportServiceTest, WindowTitlesAreTextWhileHeadingsKeepTheirLineBreaks)
{
    // The line break and the angle brackets are treated differently by place: a title element
    // holds plain text, so a <br> would be shown literally there, while headings need it for the
    // break to be visible.
    const std::string title = "Notes of\nDana <Q>";
    const auto plugin = makePlugin(title, std::nullopt, makeTable({"Title"}, {{"x"}}));
    service.generatePluginReport(folder.path(), "Notes", std::nullopt, sampleCaseInfo(), *plugin);
    const std::filesystem::path reportFolder = folder / "Reports/HTML Reports";
    struct Page {
        std::string file;
        std::string title;
        // Empty for the frame page, where only the window title is checked.
        std::optional<std::string> heading;
    };
    // The frame page's file name keeps the line break and the brackets of the title, which Linux
    // file systems allow.
    const std::vector<Page> pages{
        {"Notes.html", "<title>Notes of\nDana &lt;Q&gt;</title>",
         "<h3 class=\"display-5\">Notes of<br>Dana &lt;Q&gt;</h3>"},
        {title + " Report.html", "<title>Notes of\nDana &lt;Q&gt; Report</title>", std::nullopt},
        {"Home.html", "<title>Home</title>", "<h1><b>Notes of<br>Dana &lt;Q&gt; Report</b></h1>"},
    };
    for (const Page& page : pages) {
        const std::string text = contentOf(reportFolder / page.file);
        EXPECT_TRUE(contains(text, page.title)) << page.file;
        if (page.heading) {
            EXPECT_TRUE(contains(text, *page.heading)) << page.file;
        }
    }
}

// Calls the builder directly, with no service and no files, for inputs that leave out a title,
// rows, headers, sections or a location.
TEST(HTMLBuilder, TemplatesForEmptyInputs)
{
    EXPECT_TRUE(contains(HTMLBuilder::buildHTMLPage(std::nullopt, "./", "<body></body>"),
                         "<title>Quarn Vesk Report</title>"));
    const std::string table = HTMLBuilder::buildTable(*makeTable({"A", "B"}, {}));
    EXPECT_TRUE(contains(table, "<th class=\"th-sm\">A</th><th class=\"th-sm\">B</th>"));
    EXPECT_TRUE(contains(table, "<tbody>\n    </tbody>"));
    // Without headers the two rows have no cells but are still written, one empty tr each.
    EXPECT_TRUE(contains(HTMLBuilder::buildTable(*makeTable({}, {{}, {}})), "<tr></tr>\n      <tr></tr>"));
    // Even without sections the sidebar has a heading and the link to the case information page.
    const std::string body = HTMLBuilder::buildGlobalReportBody({}, std::nullopt, "./", "Home.html");
    EXPECT_TRUE(contains(body, ">Report</h6>"));
    EXPECT_TRUE(contains(body, "<span data-feather=\"home\"></span> Case Information</a>"));
    EXPECT_TRUE(contains(body, "<iframe id=\"reportFrame\" src=\"Home.html\""));
    // The fourth argument, the location, is empty, so the whole "located at" paragraph is dropped.
    EXPECT_FALSE(contains(HTMLBuilder::buildPluginReportBody(std::nullopt, "N", "", "", "", "./"), "located at"));
    // The path of the logo is escaped like other text: its "&" becomes "&amp;" inside the
    // attribute.
    EXPECT_TRUE(contains(HTMLBuilder::buildBody("/logos/a&b.png", "T", "", "", "./"),
                         "<img src=\"/logos/a&amp;b.png\" alt=\"Company logo\" style=\"height: 100px;\">"));
}

} // namespace
} // namespace quarn
