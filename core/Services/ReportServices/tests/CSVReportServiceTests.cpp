/*
 * Writes CSV reports into a temporary folder and checks the returned path and the text of the
 * file. Whole reports are compared with stored golden files, while details of the layout are
 * compared with text spelled out in the test. Case reports land directly in the folder given,
 * plugin and global reports in "Reports/CSV Reports" below it. The later tests cover refused names
 * and folders, with the error that comes out and what has been made by then, and reports that
 * share a file name.
 */
#include "core/Services/ReportServices/CSVReportService/CSVReportService.h"

#include "core/Services/FileWriteService.h"
#include "core/Services/ReportServices/tests/ReportTestSupport.h"
#include "core/tests/CapturedLog.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>

namespace quarn {
namespace {

using testing::expectMatchesGolden;
using testing::makePlugin;
using testing::makeTable;
using testing::contentOf;
using testing::sampleCaseInfo;

// A table whose cells need every kind of CSV quoting, and a row lacking a cell.
std::shared_ptr<MockTableRenderable> quotingTable()
{
    // Cells go to headers by position, so the second row has no "Note" and the third has only a
    // "Name". The header "Size, bytes" holds a comma, which puts the header line to the test as
    // well as the rows.
    return makeTable({"Name", "Size, bytes", "Note"}, {{"say \"hi\", then go", "12", " padded "},
                                                       {"two\nlines", "3\r4"},
                                                       {"plain"}});
}

class CSVReportServiceTest : public ::testing::Test {
protected:
    testing::TemporaryDirectory folder;
    CSVReportService service;
};

TEST_F(CSVReportServiceTest, CaseReportIsWrittenIntoTheOutputFolder)
{
    const auto url = service.generateCaseReport(folder / "out", "Case", std::nullopt, "Case 42", "A description",
                                                sampleCaseInfo());
    // The test does not make "out" itself, so the service has to create the folder it is given.
    EXPECT_EQ(url, folder / "out" / "Case.csv");
    expectMatchesGolden(contentOf(url), "case-report.csv");
}

TEST_F(CSVReportServiceTest, ANameAsLongAsTheFileSystemHoldsIsWritten)
{
    // With ".csv" the name takes 234 bytes. Common Linux file systems allow 255, which leaves 21
    // for anything added to the name while writing.
    const std::string name(230, 'n');
    const auto url = service.generateCaseReport(folder.path(), name, std::nullopt, "Case 42", "A description",
                                                sampleCaseInfo());
    EXPECT_EQ(url, folder / (name + ".csv"));
    // The golden file is the one used for "Case": the file name must not show up in the content.
    expectMatchesGolden(contentOf(url), "case-report.csv");
}

TEST_F(CSVReportServiceTest, PluginReportWithTheTimestampLegend)
{
    // The name holds a comma and the location two lines, so the text above the table is tried with
    // both. The file is called "Safari History" after the argument of the report, not after the
    // plugin.
    const auto plugin = makePlugin("Safari, History", "Pages the user opened", quotingTable(),
                                   "/Users/a/Library/Safari/History.db\n/Users/b/Library/Safari/History.db", true);
    const auto url = service.generatePluginReport(folder.path(), "Safari History", std::nullopt, sampleCaseInfo(), *plugin);
    ASSERT_TRUE(url);
    EXPECT_EQ(*url, folder / "Reports/CSV Reports/Safari History.csv");
    expectMatchesGolden(contentOf(*url), "plugin-report-legend.csv");
}

TEST_F(CSVReportServiceTest, PluginReportWithoutTheLegend)
{
    const auto plugin = makePlugin("Safari", std::nullopt, quotingTable(), "/Users/a/History.db");
    const auto url = service.generatePluginReport(folder.path(), "Safari", std::nullopt, sampleCaseInfo(), *plugin);
    ASSERT_TRUE(url);
    expectMatchesGolden(contentOf(*url), "plugin-report.csv");
}

TEST_F(CSVReportServiceTest, GlobalReportListsEveryPluginWithItsLocation)
{
    // The second plugin has neither a description nor a location, so one golden file holds a full
    // section and a bare one.
    const QuarnReportDataList plugins{
        makePlugin("Safari", "Pages", quotingTable(), "/Users/a/History.db", true),
        makePlugin("Notes", std::nullopt, makeTable({"Title"}, {{"Groceries"}}), ""),
    };
    const auto url = service.generateGlobalReport(folder.path(), "All", std::nullopt, "Global Report",
                                                  sampleCaseInfo(), plugins, {});
    ASSERT_TRUE(url);
    EXPECT_EQ(*url, folder / "Reports/CSV Reports/All.csv");
    expectMatchesGolden(contentOf(*url), "global-report.csv");
}

// How the free text between the case information and the table is laid out.
struct PluginHeadingCase {
    // Becomes part of the generated test's name, so it must be unique and made of letters, digits
    // and underscores only.
    const char* name;
    std::optional<std::string> description;
    std::string sourcePath;
    // The text from the plugin's name up to the header line, closing blank line included.
    std::string expected;
};

// Adds the parameter through WithParamInterface, since CSVReportServiceTest already brings in
// ::testing::Test and a second copy of that base would be ambiguous.
class CSVPluginHeadingTest : public CSVReportServiceTest, public ::testing::WithParamInterface<PluginHeadingCase> {};

TEST_P(CSVPluginHeadingTest, FreeTextBeforeTheTable)
{
    const auto plugin = makePlugin("Notes", GetParam().description, makeTable({"Title"}, {}), GetParam().sourcePath);
    const auto url = service.generatePluginReport(folder.path(), "Notes", std::nullopt, {}, *plugin);
    ASSERT_TRUE(url);
    // Compares the whole file: without case information only its heading and blank lines remain,
    // and without rows the header line "Title" comes last.
    EXPECT_EQ(contentOf(*url), "Case Information\n\n\n\n" + GetParam().expected + "Title\n");
}

// A missing description leaves its line empty when there is no location either, so the first two
// layouts both take three lines. With a location, the "located at" line follows the name directly.
INSTANTIATE_TEST_SUITE_P(
    Layouts, CSVPluginHeadingTest,
    ::testing::Values(PluginHeadingCase{"DescriptionNoSource", "About notes", "", "Notes\nAbout notes\n\n"},
                      PluginHeadingCase{"NoDescriptionNoSource", std::nullopt, "", "Notes\n\n\n"},
                      PluginHeadingCase{"SourceKeptUnquoted", std::nullopt, "/a, \"b\"",
                                        "Notes\n'Notes' located at:\n/a, \"b\"\n\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CSVReportServiceTest, EveryTableLineHasOneFieldPerHeader)
{
    // Missing cells become empty fields: the row {"1"} gives "1,," and the row without cells gives
    // ",,".
    const std::string table = CSVReportService::addTable({"A", "B", "C"}, makeTable({"A", "B", "C"}, {{"1"}, {}})->rows());
    EXPECT_EQ(table, "A,B,C\n1,,\n,,\n");
    // Without headers the cell "1" has no column to go to, so the header line and the row are both
    // empty lines.
    EXPECT_EQ(CSVReportService::addTable({}, makeTable({"A"}, {{"1"}})->rows()), "\n\n");
}

TEST_F(CSVReportServiceTest, BlankFileNameIsRefusedAfterTheFolderIsMade)
{
    const auto plugin = makePlugin("Notes", std::nullopt, makeTable({"Title"}, {{"x"}}));
    try {
        service.generatePluginReport(folder.path(), "   ", std::nullopt, {}, *plugin);
        // FAIL returns from the test, so the checks after the try block run only once the error
        // has been caught.
        FAIL() << "a blank file name was accepted";
    } catch (const FileWriterError& error) {
        EXPECT_EQ(error.errorCase(), FileWriterError::Case::invalidFilename);
        EXPECT_STREQ(error.what(), "The filename provided is invalid.");
    }
    // The folder is made before the name is checked and stays after the refusal.
    EXPECT_TRUE(std::filesystem::is_directory(folder / "Reports/CSV Reports"));
    EXPECT_THROW(service.generateCaseReport(folder.path(), " \n", std::nullopt, "T", std::nullopt, {}), FileWriterError);
}

TEST_F(CSVReportServiceTest, ReportFolderThatCannotBeMadeIsReported)
{
    // The unnamed stream closes at the end of the statement, so the file is complete before the
    // service tries to make a folder of that name.
    std::ofstream(folder / "Reports") << "a file where the folder belongs";
    const auto plugin = makePlugin("Notes", std::nullopt, makeTable({"Title"}, {{"x"}}));
    try {
        service.generateGlobalReport(folder.path(), "All", std::nullopt, "T", {}, {plugin}, {});
        FAIL() << "no error";
    } catch (const ReportServiceError& error) {
        EXPECT_EQ(error.domain(), "CSVReportService");
        EXPECT_EQ(error.code(), 404);
        EXPECT_STREQ(error.what(), "CSV Report directory not found.");
    }
    // The error's message is a fixed text, so the log is searched too: one entry for the folder
    // that could not be made, one for the report left without it.
    const std::string log = testing::capturedLog();
    EXPECT_NE(log.find("Failed to create CSV Report directory: "), std::string::npos);
    EXPECT_NE(log.find("CSVReportService: csvDir is nil"), std::string::npos);
}

TEST_F(CSVReportServiceTest, SecondReportReplacesTheFirstAndNamesStayInTheFolder)
{
    // Both reports use the same plugin name and file name and differ only in the cell, which tells
    // whose content the file holds at the end.
    const auto first = makePlugin("Notes", std::nullopt, makeTable({"Title"}, {{"first"}}));
    const auto second = makePlugin("Notes", std::nullopt, makeTable({"Title"}, {{"second"}}));
    service.generatePluginReport(folder.path(), "Notes", std::nullopt, {}, *first);
    const auto url = service.generatePluginReport(folder.path(), "Notes", std::nullopt, {}, *second);
    ASSERT_TRUE(url);
    EXPECT_NE(contentOf(*url).find("second"), std::string::npos);
    EXPECT_EQ(contentOf(*url).find("first"), std::string::npos);

    const auto escaping = service.generatePluginReport(folder.path(), "../../escape", std::nullopt, {}, *first);
    ASSERT_TRUE(escaping);
    // Paths are compared as written, so a result still holding ".." would have a different parent
    // and fail here.
    EXPECT_EQ(escaping->parent_path(), folder / "Reports/CSV Reports");
    EXPECT_FALSE(std::filesystem::exists(folder.path().parent_path() / "escape.csv"));
}

} // namespace
} // namespace quarn
