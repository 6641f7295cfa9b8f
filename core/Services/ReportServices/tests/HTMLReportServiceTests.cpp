#include "core/Services/ReportServices/HTMLReport/HTMLReportService.h"

#include "core/Models/Plugin.h"
#include "core/Services/FileWriteService.h"
#include "core/Services/ReportServices/HTMLReport/HTMLBuilder.h"
#include "core/Extensions/StringExtensions.h"
#include "core/Services/ReportServices/tests/ReportTestSupport.h"
#include "testing/NamedPipe.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace quarn {
namespace {

using testing::makePlugin;
using testing::makeTable;
using testing::contentOf;
using testing::sampleCaseInfo;

const std::filesystem::path styles =
    std::filesystem::path(QUARN_SOURCE_DIR) / "core/Services/ReportServices/HTMLReport/_elements";

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

class HTMLReportServiceTest : public ::testing::Test {
protected:
    testing::TemporaryDirectory folder;
    HTMLReportService service{FileWriteService(), FileManagerService(), styles};
};

TEST_F(HTMLReportServiceTest, CaseReportLinksItsOwnStylesFolder)
{
    const auto url = service.generateCaseReport(folder.path(), "Case", std::nullopt, "Case 42", "First look",
                                                sampleCaseInfo());
    EXPECT_EQ(url, folder / "Case.html");
    EXPECT_TRUE(std::filesystem::exists(folder / ".temp/_elements/MDB-Free_4.13.0/js/jquery.min.js"));
    EXPECT_FALSE(std::filesystem::exists(folder / "Reports"));
    const std::string page = contentOf(url);
    testing::expectMatchesGolden(page, "case-report.html");
    EXPECT_FALSE(contains(page, "<img")) << "no logo was given";
    EXPECT_FALSE(contains(page, folder.path().string())) << "pages must not name where they were written";
}

TEST_F(HTMLReportServiceTest, PluginPageShowsEvidenceAsText)
{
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
    EXPECT_TRUE(contains(page, "<td>a &amp; b<br>second line</td>"));
    EXPECT_TRUE(contains(page, "<td>&quot;quoted&quot; &#39;single&#39;</td><td></td>"));
    EXPECT_TRUE(contains(page, "<th class=\"th-sm\">&lt;i&gt;Header&lt;/i&gt;</th>"));
    EXPECT_TRUE(contains(page, "All &lt;b&gt;notes&lt;/b&gt;"));
    EXPECT_TRUE(contains(page, "Notes located at:<br>/Users/a/Notes.db<br>/Users/b/Notes.db</p>"));
    // Only the plugin page: no frame page without case information.
    EXPECT_FALSE(std::filesystem::exists(folder / "Reports/HTML Reports/Home.html"));
}

TEST_F(HTMLReportServiceTest, SidebarCarriesNamesOutsideScripts)
{
    const std::string name = "x'); alert(1); ('";
    Plugin plugin(UUID(), name, std::nullopt, {}, std::nullopt, std::nullopt, 0, false, "", std::nullopt, nullptr,
                  false);
    const HTMLNavSections sections{std::make_shared<PluginGroup>(UUID(), "Apps <&>", std::vector{plugin}, std::nullopt)};
    const std::string body = HTMLBuilder::buildGlobalReportBody(sections, std::nullopt, "./s/", "Home.html");
    EXPECT_FALSE(contains(body, "alert(1)'")) << "a name reached script text";
    EXPECT_TRUE(contains(body, "data-report=\"./x&#39;);%20alert(1);%20(&#39;.html\""));
    EXPECT_TRUE(contains(body, "onclick=\"loadReport(this, this.getAttribute('data-report'))\""));
    EXPECT_TRUE(contains(body, "<span data-feather=\"cpu\"></span> x&#39;); alert(1); (&#39;</a>"));
    EXPECT_TRUE(contains(body, ">Apps &lt;&amp;&gt;</h6>"));
}

TEST_F(HTMLReportServiceTest, PluginReportWithCaseInformationWrapsItsPageInAFrame)
{
    const auto plugin = makePlugin("Safari History", std::nullopt, makeTable({"URL"}, {{"https://a.example"}}), "",
                                   true);
    const auto url = service.generatePluginReport(folder.path(), "safari", std::nullopt, sampleCaseInfo(), *plugin);
    ASSERT_TRUE(url);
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
    EXPECT_FALSE(contains(contentOf(folder / "Reports/HTML Reports/Home.html"), "Timestamps Types"));
}

// A link of a frame page: its label and the file of the report folder it opens.
struct FrameLink {
    std::string label;
    std::string file;
    friend bool operator==(const FrameLink&, const FrameLink&) = default;
};

std::ostream& operator<<(std::ostream& stream, const FrameLink& link)
{
    return stream << link.label << " -> " << link.file;
}

// The frame page's first page (labelled "frame"), then its sidebar's entries in order.
std::vector<FrameLink> linksOf(const std::string& frame)
{
    static const std::regex frameSource(R"re(<iframe id="reportFrame" src="([^"]*)")re");
    static const std::regex entry(
        R"re(data-report="\./([^"]*)"[^>]*><span data-feather="[^"]*"></span> ([^<]*)</a>)re");
    std::vector<FrameLink> links;
    std::smatch match;
    if (std::regex_search(frame, match, frameSource))
        links.push_back({"frame", decodedURLPath(match[1].str())});
    for (auto found = std::sregex_iterator(frame.begin(), frame.end(), entry); found != std::sregex_iterator(); ++found)
        links.push_back({(*found)[2].str(), decodedURLPath((*found)[1].str())});
    return links;
}

TEST_F(HTMLReportServiceTest, PagesNamedHomeKeepTheCaseInformationPage)
{
    const auto table = makeTable({"Title"}, {{"x"}});
    const std::string caseInformation = "<b>Case Information</b>";
    const auto pluginPage = [](const std::string& title) { return "<h3 class=\"display-5\">" + title + "</h3>"; };
    struct Case {
        const char* description;
        std::function<std::optional<std::filesystem::path>(HTMLReportService&, const std::filesystem::path&)> report;
        std::string framePage;
        // Each link of the frame page, and what the page it opens shows.
        std::vector<std::pair<FrameLink, std::string>> links;
    };
    const std::vector<Case> cases{
        {"a global report named Home, beside a plugin page named Home 2",
         [&](HTMLReportService& writer, const std::filesystem::path& to) {
             writer.generatePluginReport(to, "Notes", std::nullopt, {}, *makePlugin("Notes", std::nullopt, table));
             writer.generatePluginReport(to, "Home 2", std::nullopt, {}, *makePlugin("Home 2", std::nullopt, table));
             Plugin notes(UUID(), "Notes", std::nullopt, {}, std::nullopt, std::nullopt, 0, false, "", std::nullopt,
                          nullptr, false);
             Plugin home2(UUID(), "Home 2", std::nullopt, {}, std::nullopt, std::nullopt, 0, false, "", std::nullopt,
                          nullptr, false);
             const HTMLNavSections sections{
                 std::make_shared<PluginGroup>(UUID(), "Apps", std::vector{notes, home2}, std::nullopt)};
             return writer.generateGlobalReport(to, "Home", std::nullopt, "Case 42", sampleCaseInfo(), {}, sections);
         },
         "Home.html",
         {{{"frame", "Home 3.html"}, caseInformation},
          {{"Case Information", "Home 3.html"}, caseInformation},
          {{"Notes", "Notes.html"}, pluginPage("Notes")},
          {{"Home 2", "Home 2.html"}, pluginPage("Home 2")}}},
        {"a plugin report named Home with case information",
         [&](HTMLReportService& writer, const std::filesystem::path& to) {
             return writer.generatePluginReport(to, "Home", std::nullopt, sampleCaseInfo(),
                                                *makePlugin("Notes", std::nullopt, table));
         },
         "Notes Report.html",
         {{{"frame", "Home 2.html"}, caseInformation},
          {{"Case Information", "Home 2.html"}, caseInformation},
          {{"Home", "Home.html"}, pluginPage("Notes")}}},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.description);
        const std::filesystem::path to = folder / example.description;
        const std::filesystem::path reportFolder = to / "Reports/HTML Reports";
        EXPECT_EQ(example.report(service, to), reportFolder / example.framePage);
        const std::string frame = contentOf(reportFolder / example.framePage);
        EXPECT_TRUE(contains(frame, "id=\"reportFrame\"")) << "not the frame page";

        std::vector<FrameLink> expected;
        for (const auto& [link, shown] : example.links)
            expected.push_back(link);
        EXPECT_EQ(linksOf(frame), expected);
        for (const auto& [link, shown] : example.links)
            EXPECT_TRUE(contains(contentOf(reportFolder / link.file), shown)) << link << " does not show " << shown;
    }
}

TEST_F(HTMLReportServiceTest, APluginTitleAsLongAsTheFileSystemHoldsIsWritten)
{
    const std::string title(255 - std::string(" Report.html").size(), 't');
    const auto plugin = makePlugin(title, std::nullopt, makeTable({"URL"}, {{"https://a.example"}}), "", false);
    const auto url = service.generatePluginReport(folder.path(), "long", std::nullopt, sampleCaseInfo(), *plugin);
    ASSERT_TRUE(url);
    EXPECT_EQ(*url, folder / "Reports/HTML Reports" / (title + " Report.html"));
    EXPECT_TRUE(contains(contentOf(*url), "data-report=\"./long.html\""));
}

TEST_F(HTMLReportServiceTest, StylesAreCopiedOncePerFolder)
{
    service.generateCaseReport(folder.path(), "One", std::nullopt, "T", std::nullopt, {});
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
    const std::filesystem::path output = folder / "output";
    HTMLReportService withBrokenStyles(FileWriteService(), FileManagerService(), brokenStyles);
    try {
        withBrokenStyles.generateCaseReport(output, "Case", std::nullopt, "T", std::nullopt, {});
        ADD_FAILURE() << "no error";
    } catch (const ReportServiceError& error) {
        EXPECT_EQ(error.code(), 405);
        EXPECT_STREQ(error.what(), "Styles directory not found.");
    }
    EXPECT_EQ(testing::folderContents(output / ".temp"), (std::map<std::string, std::string>{}));

    service.generateCaseReport(output, "Case", std::nullopt, "T", std::nullopt, {});
    EXPECT_EQ(testing::folderContents(output / ".temp/_elements"), testing::folderContents(styles));
    EXPECT_EQ(testing::folderContents(output / ".temp").size(), testing::folderContents(styles).size() + 1)
        << "nothing but the styles folder";
}

TEST_F(HTMLReportServiceTest, MissingStylesFailEveryReport)
{
    HTMLReportService withoutStyles(FileWriteService(), FileManagerService(), folder / "nowhere");
    const auto plugin = makePlugin("Notes", std::nullopt, makeTable({"Title"}, {{"x"}}));
    for (const auto& report : std::vector<std::function<void()>>{
             [&] { withoutStyles.generateCaseReport(folder.path(), "C", std::nullopt, "T", std::nullopt, {}); },
             [&] { withoutStyles.generatePluginReport(folder.path(), "P", std::nullopt, {}, *plugin); },
             [&] { withoutStyles.generateGlobalReport(folder.path(), "G", std::nullopt, "T", {}, {}, {}); }}) {
        try {
            report();
            ADD_FAILURE() << "no error";
        } catch (const ReportServiceError& error) {
            EXPECT_EQ(error.domain(), "HTMLReportService");
            EXPECT_EQ(error.code(), 405);
            EXPECT_STREQ(error.what(), "Styles directory not found.");
        }
    }
}

TEST_F(HTMLReportServiceTest, ReportFolderThatCannotBeMadeFailsTheReport)
{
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
    EXPECT_TRUE(std::filesystem::exists(folder / "Reports/HTML Reports/.temp/_elements/all.css"));
}

TEST_F(HTMLReportServiceTest, WindowTitlesAreTextWhileHeadingsKeepTheirLineBreaks)
{
    const std::string title = "Notes of\nDana <Q>";
    const auto plugin = makePlugin(title, std::nullopt, makeTable({"Title"}, {{"x"}}));
    service.generatePluginReport(folder.path(), "Notes", std::nullopt, sampleCaseInfo(), *plugin);
    const std::filesystem::path reportFolder = folder / "Reports/HTML Reports";
    struct Page {
        std::string file;
        std::string title;
        std::optional<std::string> heading;
    };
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

TEST(HTMLBuilder, TemplatesForEmptyInputs)
{
    EXPECT_TRUE(contains(HTMLBuilder::buildHTMLPage(std::nullopt, "./", "<body></body>"),
                         "<title>Quarn Vesk Report</title>"));
    const std::string table = HTMLBuilder::buildTable(*makeTable({"A", "B"}, {}));
    EXPECT_TRUE(contains(table, "<th class=\"th-sm\">A</th><th class=\"th-sm\">B</th>"));
    EXPECT_TRUE(contains(table, "<tbody>\n    </tbody>"));
    EXPECT_TRUE(contains(HTMLBuilder::buildTable(*makeTable({}, {{}, {}})), "<tr></tr>\n      <tr></tr>"));
    const std::string body = HTMLBuilder::buildGlobalReportBody({}, std::nullopt, "./", "Home.html");
    EXPECT_TRUE(contains(body, ">Report</h6>"));
    EXPECT_TRUE(contains(body, "<span data-feather=\"home\"></span> Case Information</a>"));
    EXPECT_TRUE(contains(body, "<iframe id=\"reportFrame\" src=\"Home.html\""));
    EXPECT_FALSE(contains(HTMLBuilder::buildPluginReportBody(std::nullopt, "N", "", "", "", "./"), "located at"));
    EXPECT_TRUE(contains(HTMLBuilder::buildBody("/logos/a&b.png", "T", "", "", "./"),
                         "<img src=\"/logos/a&amp;b.png\" alt=\"Company logo\" style=\"height: 100px;\">"));
}

} // namespace
} // namespace quarn
