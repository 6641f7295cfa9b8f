#include "core/Services/ReportServices/QuarnReportService.h"

#include "core/Models/Plugin.h"
#include "core/Models/ResultTable.h"
#include "core/Models/ResultTableRow.h"
#include "core/Services/FileWriteService.h"
#include "core/Services/ReportServices/HTMLReport/HTMLReportService.h"
#include "core/Services/ReportServices/tests/ReportTestSupport.h"
#include "core/Services/_Mocks/MockReportServices.h"
#include "core/tests/CapturedLog.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

namespace quarn {
namespace {

// Builds rows with ids "1" to rowCount whose cells repeat the header and the row number, so row 2
// under "URL" holds "URL 2". The bookmarked set holds row ids. The headers are moved into the
// table only after the loop has used them for the cells.
std::shared_ptr<ResultTable> makeResultTable(std::string name, std::vector<std::string> headers, std::size_t rowCount,
                                             std::set<std::string> bookmarked)
{
    TableRows rows;
    for (std::size_t index = 1; index <= rowCount; ++index) {
        RowData data;
        for (const std::string& header : headers)
            data.emplace(header, header + " " + std::to_string(index));
        rows.push_back(std::make_shared<ResultTableRow>(std::to_string(index), std::move(data)));
    }
    return std::make_shared<ResultTable>(UUID(), std::move(name), std::nullopt, std::move(headers), std::move(rows),
                                         false, std::move(bookmarked), nullptr, static_cast<std::int64_t>(rowCount));
}

// A writer that records what the facade hands it, and may fail.
class RecordingWriter final : public MockReportService {
public:
    std::string reportFolderPath() const override { return "Reports/Recorded"; }
    std::optional<std::filesystem::path> generatePluginReport(const std::filesystem::path& to,
                                                              const std::string& fileName,
                                                              const std::optional<std::filesystem::path>&,
                                                              const CaseInformation&,
                                                              const QuarnReportDataType& pluginData) override
    {
        // Throws before anything is recorded, so after a failure the fields still hold their
        // earlier values.
        if (fail)
            throw std::runtime_error("disk full");
        // Values are copied out because pluginData is a reference lent for this call. Headers are
        // replaced on each call while row ids are appended, so a test that reports twice through
        // one writer sees the ids of both runs.
        headers = pluginData.pluginData().headers();
        for (const TableRow& row : pluginData.pluginData().rows())
            rowIDs.push_back(row->id());
        sourcePath = pluginData.sourcePath();
        showTimestampsTypes = pluginData.showTimestampsTypes();
        // The extension exists nowhere else, so a result path ending in ".rec" proves that the
        // facade returned this writer's path. No file is written.
        return to / (fileName + ".rec");
    }

    bool fail = false;
    std::vector<std::string> headers;
    std::vector<std::string> rowIDs;
    std::string sourcePath;
    bool showTimestampsTypes = false;
};

class QuarnReportServiceTest : public ::testing::Test {
protected:
    // Must stay declared before the facade, whose initializer uses it; members are built in
    // declaration order.
    std::shared_ptr<RecordingWriter> writer = std::make_shared<RecordingWriter>();
    // The third slot serves CSV, which is why report() asks for that type to reach the recording
    // writer.
    QuarnReportService facade{std::make_shared<MockHTMLReportService>(), std::make_shared<MockPDFReportService>(),
                              writer, std::make_shared<MockCSVReportService>()};
    std::vector<std::optional<std::string>> progress;

    void SetUp() override
    {
        // Collects the messages in order. An empty optional is the facade's sign that progress has
        // ended, so it is stored like the texts.
        facade.progressMessage = [this](const std::optional<std::string>& text) { progress.push_back(text); };
    }

    GeneratedReport report(ItemSelectionType selection, ResultTable& table)
    {
        // The table is the one input that varies here besides the selection. The source path
        // contains a line break on purpose, to show that the facade passes it on unaltered.
        return facade.generateReport(QuarnReportType::csv, selection, table, "/out", std::nullopt, {}, "Safari",
                                     "safari", "/a\n/b", true);
    }
};

TEST_F(QuarnReportServiceTest, WriterGetsACopyWithoutTheDatabaseColumns)
{
    // Four of the eight headers are database columns. "Bookmarked Sites" and "Tag/s x" begin like
    // two of them but must survive, so the filter has to compare whole names, not prefixes.
    const auto table = makeResultTable(
        "Safari", {"Record No.", "URL", "Bookmarked", "Bookmarked Sites", "Note", "Tag/s", "Plugin Record No.", "Tag/s x"},
        3, {"2"});
    const GeneratedReport result = report(ItemSelectionType::all, *table);
    EXPECT_EQ(result.generatedReportURL, std::filesystem::path("/out/safari.rec"));
    EXPECT_EQ(result.generatedReportMessage, "CSV Report Generated!");
    EXPECT_EQ(writer->headers, (std::vector<std::string>{"URL", "Bookmarked Sites", "Note", "Tag/s x"}));
    EXPECT_EQ(writer->rowIDs, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(writer->sourcePath, "/a\n/b") << "line breaks are the writer's business";
    EXPECT_TRUE(writer->showTimestampsTypes);
    EXPECT_EQ(progress, (std::vector<std::optional<std::string>>{"Generating CSV Report...", std::nullopt}));
    // The facade has to filter a copy: the caller's table keeps its eight columns and three rows
    // after the report.
    EXPECT_EQ(table->headers().size(), 8u) << "the caller's table is unchanged";
    EXPECT_EQ(table->rows().size(), 3u);
}

TEST_F(QuarnReportServiceTest, BookmarkedReportsOnlyTheBookmarkedRows)
{
    // Of four rows, "1" and "3" are bookmarked, and they arrive in table order.
    const auto table = makeResultTable("Safari", {"URL"}, 4, {"3", "1"});
    report(ItemSelectionType::bookmarked, *table);
    EXPECT_EQ(writer->rowIDs, (std::vector<std::string>{"1", "3"}));
}

TEST_F(QuarnReportServiceTest, NothingToReportIsRefusedBeforeTheWriter)
{
    struct Case {
        ItemSelectionType selection;
        std::size_t rows;
        const char* message;
    };
    // The first case has three rows but no bookmarks, the second has no rows at all. Each has its
    // own message, so the facade must tell an empty selection from an empty table.
    for (const Case& example : {Case{ItemSelectionType::bookmarked, 3, "No items have been bookmarked for reporting."},
                                Case{ItemSelectionType::all, 0, "No Items have been found for reporting."}}) {
        const auto table = makeResultTable("Empty Plugin", {"URL"}, example.rows, {});
        try {
            report(example.selection, *table);
            // Reached if generateReport returns normally; without it a missing exception would
            // pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const QuarnReportError& error) {
            EXPECT_EQ(error.errorDescription(), example.message);
        }
    }
    // The refusal comes before the first progress message, so there is no end signal to send
    // either.
    EXPECT_TRUE(progress.empty());
    EXPECT_TRUE(writer->rowIDs.empty());
    // The log names the table, "Empty Plugin", not the title "Safari" that report() passes.
    EXPECT_NE(testing::capturedLog().find("Error generating report: Empty Plugin data array is empty."),
              std::string::npos);
}

TEST_F(QuarnReportServiceTest, WriterFailureEndsTheProgressAndReachesTheCaller)
{
    writer->fail = true;
    const auto table = makeResultTable("Safari", {"URL"}, 1, {});
    EXPECT_THROW(report(ItemSelectionType::all, *table), std::runtime_error);
    // The closing empty optional must arrive even when the writer throws; otherwise a progress
    // display would stay up after the error.
    EXPECT_EQ(progress, (std::vector<std::optional<std::string>>{"Generating CSV Report...", std::nullopt}));
}

TEST_F(QuarnReportServiceTest, FailedHTMLReportIsAFailure)
{
    testing::TemporaryDirectory folder;
    // Nothing creates "no styles" inside the temporary folder, so the real HTML writer gets a
    // folder that doesn't exist. Its failure must come out of the facade as an exception, not as a
    // result with a success message.
    QuarnReportService html(std::make_shared<HTMLReportService>(FileWriteService(), FileManagerService(),
                                                                folder / "no styles"),
                            writer, writer, writer);
    const auto table = makeResultTable("Safari", {"URL"}, 1, {});
    EXPECT_THROW(html.generateReport(QuarnReportType::html, ItemSelectionType::all, *table, folder.path(),
                                     std::nullopt, {}, "Safari", "safari", "", false),
                 ReportServiceError);
}

TEST(QuarnReportServiceDefault, SampleWritersWriteNothing)
{
    const auto table = makeResultTable("Safari", {"URL"}, 1, {});
    const GeneratedReport result = QuarnReportService::defaultService().generateReport(
        QuarnReportType::kml, ItemSelectionType::all, *table, "/out", std::nullopt, {}, "Safari", "s", "", false);
    // The message comes from the report type, not from the writer, so it is present even though no
    // path came back.
    EXPECT_FALSE(result.generatedReportURL);
    EXPECT_EQ(result.generatedReportMessage, "KML Report Generated!");
    // Equal addresses show that one shared instance is handed out, so changes made to it would be
    // seen by later callers.
    EXPECT_EQ(&QuarnReportService::defaultService(), &QuarnReportService::defaultService());
}

TEST(QuarnReportType, TextsOfEveryKind)
{
    // Rows follow the order of allQuarnReportTypes, with five texts each. The loop pairs them by
    // index, so a new kind needs its row at the matching position.
    const std::vector<std::vector<std::string>> expected{
        {"HTML", "Generating HTML Report...", "HTML Report Generated!", "Generating Global HTML Report...",
         "Global HTML Report Generated!"},
        {"PDF", "Generating PDF Report...", "PDF Report Generated!", "Generating Global PDF Report...",
         "Global PDF Report Generated!"},
        {"CSV", "Generating CSV Report...", "CSV Report Generated!", "Generating Global CSV Report...",
         "Global CSV Report Generated!"},
        {"KML", "Generating KML Report...", "KML Report Generated!", "Generating Global KML Report...",
         "Global KML Report Generated!"},
    };
    for (std::size_t index = 0; index < allQuarnReportTypes.size(); ++index) {
        const QuarnReportType type = allQuarnReportTypes[index];
        EXPECT_EQ((std::vector<std::string>{value(type), hudMessageSingle(type), toastMessageSingle(type),
                                            hudMessageGlobal(type), toastMessageGlobal(type)}),
                  expected[index]);
    }
    EXPECT_EQ(QuarnReportError::createReportError("").errorDescription(), "");
}

TEST(ReportFileName, NamesStayInTheReportFolder)
{
    EXPECT_EQ(reportFileName("Safari History"), "Safari History");
    // Slashes become underscores while the dots stay, since ".." inside a longer name no longer
    // climbs a folder. A name that is just "." or ".." would still mean a folder, so it becomes
    // "_" as a whole.
    EXPECT_EQ(reportFileName("../../etc/passwd"), ".._.._etc_passwd");
    EXPECT_EQ(reportFileName("."), "_");
    EXPECT_EQ(reportFileName(".."), "_");
    // The explicit length 3 keeps the zero byte in the string; built from the bare literal, it
    // would end after "a".
    EXPECT_EQ(reportFileName(std::string("a\0b", 3)), "a_b");
}

TEST(MockTableRenderable, SampleTableIsFixedForTheProcess)
{
    const MockTableRenderable& table = MockTableRenderable::mock();
    EXPECT_EQ(table.headers(), (std::vector<std::string>{"FileName", "Size", "Type", "DateCreated", "Owner", "Path"}));
    // Stops the test here on a wrong count, because the lines below index up to row 3.
    ASSERT_EQ(table.rows().size(), 4u);
    EXPECT_EQ(MockTableRenderable::mock().rows()[0]->id(), table.rows()[0]->id());
    EXPECT_EQ(table.rows()[3]->cellValue("FileName"), "Script.sh");
    // A column the row lacks reads as an empty string, not as an error.
    EXPECT_EQ(table.rows()[0]->cellValue("Note"), "");

    const MockTableRowRenderable row("1", {{"A", "x"}});
    const MockTableRowRenderable copy = row;
    EXPECT_EQ(row, copy);
    EXPECT_EQ(std::hash<MockTableRowRenderable>{}(row), std::hash<MockTableRowRenderable>{}(copy));
    // The ids match and one cell differs, so row equality has to look at the cells too.
    EXPECT_NE(row, MockTableRowRenderable("1", {{"A", "y"}}));
}

TEST(MockReportServices, FoldersAndResults)
{
    MockHTMLReportService html;
    // The HTML mock leaves reportFolderPath() empty and names its folder through htmlFolderPath(),
    // unlike the CSV and PDF mocks.
    EXPECT_EQ(html.reportFolderPath(), "");
    EXPECT_EQ(html.htmlFolderPath(), "Reports/Mock HTML Folder");
    EXPECT_EQ(MockCSVReportService().reportFolderPath(), "Reports/Mock HTML Folder");
    EXPECT_EQ(MockPDFReportService().reportFolderPath(), "Reports/Mock HTML Folder");
    EXPECT_EQ(html.generateCaseReport("/out", "C", std::nullopt, "T", std::nullopt, {}), std::filesystem::path());
}

} // namespace
} // namespace quarn
