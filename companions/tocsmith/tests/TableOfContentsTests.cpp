/*
 * Runs the built tool as a child process on small reports written with pdf::Document, then reads
 * its result back from disk. writeReport makes the input and runTool starts the tool, while
 * bookmarks and the shared PDF helpers open the finished file through libraries independent of the
 * tool's own process. The tests that touch files work in a fresh temporary folder and compare its
 * whole listing where leftovers matter. Page arithmetic runs through them: the contents page goes
 * in second, so a section printed as page n is page n + 1 of the final file.
 */
#include "companions/tocsmith/TableOfContents.h"
#include "core/Services/ReportServices/PDF/PDFDocument.h"
#include "core/Services/ReportServices/PDF/tests/PDFTestSupport.h"
#include "core/Utils/ChildProcess.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-toc.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <set>

namespace quarn::tocsmith {
namespace {

namespace fs = std::filesystem;
namespace tools = quarn::testing::pdf;

const pdf::Font body = pdf::Font::system(12);

pdf::StyledText heading(const std::string& text)
{
    return pdf::StyledText(text, pdf::Font::boldSystem(22), pdf::Color::black());
}

// A report as the writer lays it out: a cover with the case, then one marked
// section per plugin on a new page, each opened by its heading; "Mail" runs over two pages.
void writeReport(const fs::path& file, const std::vector<std::string>& plugins)
{
    pdf::Document report(pdf::PageFormat::a4(), {0, 32, 24, 32});
    report.add(pdf::Container::headerLeft, pdf::StyledText(" ", pdf::Font::boldSystem(12), pdf::Color::white()));
    report.pageNumbering = pdf::PageNumbering{};
    report.add(pdf::Container::contentLeft, heading("Case 42"));
    // The cover's headings look exactly like a plugin's but carry no section mark, so a tool that
    // went by the look of the text would list them and fail the bookmark counts below.
    report.add(pdf::Container::contentLeft, heading("Case Information"));
    report.add(pdf::Container::contentLeft, pdf::StyledText("Examiner: Ann", body, pdf::Color::black()));
    for (const auto& plugin : plugins) {
        // The page has to come before the mark, so that the mark falls on the section's own first
        // page and not on the end of the previous section.
        report.createNewPage();
        report.markSection(plugin);
        report.add(pdf::Container::contentLeft, heading(plugin));
        // The long section makes page numbers differ from section numbers: with "Mail" first, the
        // second section starts on page 4, not 3.
        const int lines = plugin == "Mail" ? 80 : 3;
        for (int line = 0; line < lines; ++line)
            report.add(pdf::Container::contentLeft, pdf::StyledText("Record " + std::to_string(line), body, pdf::Color::black()));
    }
    report.write(file);
}

tools::ToolResult runTool(const std::vector<std::string>& arguments)
{
    return tools::run(QUARN_TOCSMITH, arguments);
}

// A set, because directory iteration has no defined order. Comparing all the names also exposes a
// temporary file left behind.
std::set<std::string> folderNames(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& item : fs::directory_iterator(folder))
        names.insert(item.path().filename().string());
    return names;
}

// The page stays 0 when the bookmark's destination matches no page of the document.
struct Bookmark {
    std::string title;
    int page; // from 1
};

// Pairs the two libraries' views of the outline by position, top level only; nested entries are
// not looked at.
std::vector<Bookmark> bookmarks(const fs::path& file)
{
    std::unique_ptr<poppler::document> document(poppler::document::load_from_file(file.string()));
    // The caller owns the returned table, and it is null when the document has no outline, hence
    // the check before its root is used.
    std::unique_ptr<poppler::toc> toc(document->create_toc());
    std::vector<std::string> titles;
    if (toc) {
        for (auto* item : toc->root()->children()) {
            const auto bytes = item->title().to_utf8();
            titles.emplace_back(bytes.begin(), bytes.end());
        }
    }
    // poppler names the entries; qpdf follows their destinations to the pages.
    QPDF pdf;
    pdf.processFile(file.string().c_str());
    QPDFOutlineDocumentHelper outlines(pdf);
    const auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
    std::vector<Bookmark> result;
    auto top = outlines.getTopLevelOutlines();
    // A fatal assertion cannot be used in a function that returns a value, so a mismatch is only
    // recorded here and the loop stops at the shorter of the two lists.
    EXPECT_EQ(top.size(), titles.size());
    for (std::size_t index = 0; index < top.size() && index < titles.size(); ++index) {
        auto destination = top[index].getDestPage();
        int page = 0;
        // A destination refers to a page object, not to a number, so the page is found by
        // comparing object identities; a match at index 2 gives page 3.
        for (std::size_t candidate = 0; candidate < pages.size(); ++candidate) {
            if (pages[candidate].getObjectHandle().getObjGen() == destination.getObjGen())
                page = static_cast<int>(candidate) + 1;
        }
        result.push_back({titles[index], page});
    }
    return result;
}

TEST(Tocsmith, AddsAContentsPageAndABookmarkPerSectionAndLabelsEveryPageWithTheNumberPrintedOnIt)
{
    quarn::testing::TemporaryDirectory folder;
    // Five pages: the cover, "Mail" on 2 and 3, the second section on 4 and the third on 5.
    writeReport(folder / "report.pdf", {"Mail", "Chat 聊天 دردشة", "رسائل"});
    // The numbers expected below all rest on this layout, so the test stops here if it differs.
    ASSERT_EQ(tools::pageCount(folder / "report.pdf"), 5);

    const auto result = runTool({"-i", (folder / "report.pdf").string(), "-o", (folder / "final.pdf").string(), "-v"});
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    // The log gives the page as counted in the report, 2, although the section ends up third in
    // the final file.
    EXPECT_NE(result.output.find("section \"Mail\" on page 2"), std::string::npos) << result.output;

    const fs::path final = folder / "final.pdf";
    ASSERT_EQ(tools::pageCount(final), 6);
    const std::string contents = tools::pageText(final, 2, true);
    EXPECT_NE(contents.find("Table of Contents"), std::string::npos);
    EXPECT_NE(contents.find("Mail 2"), std::string::npos) << contents;
    // For the titles in other scripts only the number closing the line is looked for; the titles
    // themselves are compared through the bookmarks below.
    EXPECT_NE(contents.find(" 4\n"), std::string::npos) << contents;
    EXPECT_NE(contents.find(" 5\n"), std::string::npos) << contents;
    // The printed total stays 5 although the file now has six pages: the contents page is not
    // counted.
    EXPECT_NE(tools::pageText(final, 1, true).find("1 - 5"), std::string::npos);
    EXPECT_NE(tools::pageText(final, 3, true).find("2 - 5"), std::string::npos);
    EXPECT_NE(tools::pageText(final, 6, true).find("5 - 5"), std::string::npos);
    // The contents page takes a roman "i" between 1 and 2, so the numbers already printed on the
    // report's pages stay true.
    const std::vector<std::string> numbers{"1", "i", "2", "3", "4", "5"};
    EXPECT_EQ(tools::printedPageNumbers(final), numbers);
    EXPECT_EQ(tools::pageLabels(final), numbers);

    const auto marks = bookmarks(final);
    ASSERT_EQ(marks.size(), 3U);
    EXPECT_EQ(marks[0].title, "Mail");
    // Bookmarks are checked by position in the file: printed pages 2, 4 and 5 are its pages 3, 5
    // and 6.
    EXPECT_EQ(marks[0].page, 3);
    EXPECT_EQ(marks[1].title, "Chat 聊天 دردشة");
    EXPECT_EQ(marks[1].page, 5);
    EXPECT_EQ(marks[2].title, "رسائل");
    EXPECT_EQ(marks[2].page, 6);
    EXPECT_EQ(folderNames(folder.path()), (std::set<std::string>{"report.pdf", "final.pdf"}));
}

TEST(Tocsmith, EverySectionIsListedUnderItsTitleAndOneWithoutVisibleTextUnderAStandIn)
{
    struct Case {
        std::string title;
        std::string listedAs;
    };
    // The third title has only a tab, a line feed, an ideographic space and a no-break space, so
    // Unicode blanks must count as invisible too. The last one holds parentheses, a percent sign
    // and a backslash, which have a meaning of their own in PDF syntax and must come through
    // unchanged.
    const std::vector<Case> cases{
        {"", "(untitled)"},
        {"   ", "(untitled)"},
        {"\t\n\u3000\u00A0", "(untitled)"},
        {"  Notes  ", "Notes"},
        {"Calls (2%) 'a\\b' \"c\"", "Calls (2%) 'a\\b' \"c\""},
    };
    std::vector<std::string> titles;
    for (const auto& section : cases)
        titles.push_back(section.title);
    quarn::testing::TemporaryDirectory folder;
    writeReport(folder / "report.pdf", titles);

    const auto result = runTool({"-i", (folder / "report.pdf").string(), "-o", (folder / "final.pdf").string(), "-v"});
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    const auto marks = bookmarks(folder / "final.pdf");
    ASSERT_EQ(marks.size(), cases.size());
    const std::string contents = tools::pageText(folder / "final.pdf", 2, true);
    for (std::size_t index = 0; index < cases.size(); ++index) {
        // These sections fill one page each after the cover, so index 0 is printed as page 2 and
        // is page 3 of the file.
        const int page = static_cast<int>(index) + 2; // as printed
        SCOPED_TRACE(cases[index].title);
        EXPECT_EQ(marks[index].title, cases[index].listedAs);
        EXPECT_EQ(marks[index].page, page + 1);
        EXPECT_NE(contents.find(cases[index].listedAs + " " + std::to_string(page) + "\n"), std::string::npos)
            << contents;
        const std::string logged = "the section on page " + std::to_string(page) + " has no title";
        // Comparing two truth values checks both directions: the notice must appear for an
        // untitled section and must be absent for a titled one.
        EXPECT_EQ(result.output.find(logged) != std::string::npos, cases[index].listedAs == "(untitled)")
            << result.output;
    }
}

TEST(Tocsmith, AReportWithoutSectionsGetsAnEmptyContentsPageAndNoBookmarks)
{
    quarn::testing::TemporaryDirectory folder;
    // With no plugins the report is the cover alone, which gives the two labels below.
    writeReport(folder / "report.pdf", {});
    ASSERT_EQ(runTool({"-i", (folder / "report.pdf").string(), "-o", (folder / "final.pdf").string()}).exitStatus, 0);
    EXPECT_EQ(tools::pageLabels(folder / "final.pdf"), (std::vector<std::string>{"1", "i"}));
    EXPECT_TRUE(bookmarks(folder / "final.pdf").empty());
}

TEST(Tocsmith, FailsWithoutLeavingAnythingAtTheOutputOrBesideIt)
{
    quarn::testing::TemporaryDirectory folder;
    // The stream is a temporary, so the file is flushed and closed before the tool starts. It has
    // a PDF header and nothing a reader could build a document from.
    std::ofstream(folder / "report.pdf") << "%PDF-1.5 cut short";
    const auto result = runTool({"-i", (folder / "report.pdf").string(), "-o", (folder / "final.pdf").string()});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(folderNames(folder.path()), (std::set<std::string>{"report.pdf"}));
}

// A named pipe would keep the tool waiting for ever and /dev/zero would never
// end: anything but a regular file is refused at once, with nothing written.
TEST(Tocsmith, RefusesAnInputThatIsNotARegularFileWithoutWaiting)
{
    quarn::testing::TemporaryDirectory folder;
    // Nothing ever opens the pipe for writing, so a plain blocking open for reading would not
    // return.
    ASSERT_EQ(::mkfifo((folder / "pipe.pdf").c_str(), 0600), 0);
    for (const fs::path& input : {fs::path("/dev/zero"), folder / "pipe.pdf"}) {
        SCOPED_TRACE(input);
        // ChildProcess is used directly instead of runTool so that the wait can have a limit.
        ChildProcess::LaunchConfiguration configuration;
        configuration.executable = QUARN_TOCSMITH;
        configuration.arguments = {"-i", input.string(), "-o", (folder / "final.pdf").string()};
        ChildProcess tool;
        tool.launch(configuration);
        const bool ended = tool.waitForExit(std::chrono::seconds(30));
        // A tool that hangs is killed before its output is collected, as collecting lasts until
        // the child exits; the assertion on the time limit follows only then.
        if (!ended)
            tool.kill();
        const ChildProcess::Output output = tool.collectUntilExit({}, {});
        ASSERT_TRUE(ended) << "still running after 30 s";
        EXPECT_EQ(output.exitStatus, 1);
        EXPECT_NE(output.standardError.find("cannot read the report " + input.string() + ": not a regular file"),
                  std::string::npos)
            << output.standardError;
        // The pipe is made before the loop, so it is in the folder for the /dev/zero round as
        // well.
        EXPECT_EQ(folderNames(folder.path()), (std::set<std::string>{"pipe.pdf"}));
    }
}

TEST(Tocsmith, WrongArgumentsGiveTheUsageStatus)
{
    // In turn: no arguments, no output, no input, an option without its value, and an unknown
    // option. Status 2 sets these apart from the 1 of a report that cannot be processed.
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {}, {"-i", "a.pdf"}, {"-o", "b.pdf"}, {"-i", "a.pdf", "-o"}, {"-i", "a.pdf", "-o", "b.pdf", "-x"}})
        EXPECT_EQ(runTool(arguments).exitStatus, 2) << arguments.size();
}

} // namespace
} // namespace quarn::tocsmith
