/*
 * Checks the report's table builders at two levels. Most tests build a styled text or a pdf::Table
 * in memory and compare its strings, runs, alignments and column widths, with cellString
 * flattening one text cell for comparison. The last test also lays a 120-row table out in a
 * document, writes it to a temporary folder and reads the text back page by page, because row
 * splitting and header repetition show up only after layout.
 */
#include "core/Services/ReportServices/PDF/PDFDocument.h"
#include "core/Services/ReportServices/PDF/tests/PDFTestSupport.h"
#include "core/Services/ReportServices/PDFReportService/PDFReportTables.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <map>

namespace quarn {
namespace {

using pdf::StyledText;
namespace tools = quarn::testing::pdf;
namespace tables = pdfReportTables;

// The cell has to hold StyledText; std::get throws for a cell with other content, which fails the
// test.
std::string cellString(const pdf::Table& table, std::size_t row, std::size_t column)
{
    return std::get<StyledText>(table.cell(row, column).content).string();
}

TEST(PDFReportTables, CellTextIsIndentedBetweenThinBlankLines)
{
    const auto text = tables::attributedString("Case", pdf::Font::system(12), pdf::Color::white());
    ASSERT_EQ(text.runs().size(), 3U);
    // The two spaces are the indent. The opening newline belongs to a thin run, 6 points against
    // the text's 12, so the blank line above stays narrow.
    EXPECT_EQ(text.string(), "\n  Case\n\n");
    EXPECT_EQ(text.runs()[1].color, pdf::Color::white());
    EXPECT_EQ(text.runs()[0].font.size, 6);
}

TEST(PDFReportTables, RowDetailsListTheHeadersTheRowHoldsInHeaderOrder)
{
    const std::vector<std::string> headers{"Name", "Size", "Missing"};
    // Size has an empty value and keeps its line, Missing has no entry and gets none, and Hidden
    // has no header and is left out.
    const std::map<std::string, std::string> data{{"Size", ""}, {"Name", "a.txt"}, {"Hidden", "x"}};
    const auto details = tables::attributedDetails(headers, data);
    EXPECT_EQ(details.string(), "\n  Name: a.txt\n  Size: \n\n");
    EXPECT_EQ(details.runs()[1].font.weight, pdf::FontWeight::semibold);
    EXPECT_EQ(details.runs()[2].color, pdf::Color::darkGray());
    // Every listed header brings its own closing newline between one opening and one final
    // newline, so with no entries just those two remain.
    EXPECT_EQ(tables::attributedDetails(headers, std::map<std::string, std::string>{}).string(), "\n\n");
}

TEST(PDFReportTables, LabelValueTableHoldsTheTitlesAndThePairsInOrder)
{
    // The titles take row 0, so the row count is the pairs plus one: no pairs give 1, two pairs
    // give 3, and Agency, the second pair, sits in row 2.
    const auto empty = tables::labelValueTable({"Fields", "Details"}, {});
    EXPECT_EQ(empty.rowCount(), 1U);
    const auto table = tables::labelValueTable({"Fields", "Details"}, {{"Examiner", "Ann"}, {"Agency", "Lab"}});
    ASSERT_EQ(table.rowCount(), 3U);
    EXPECT_EQ(cellString(table, 0, 1), "\n  Details\n\n");
    EXPECT_EQ(cellString(table, 2, 0), "\n  Agency\n\n");
    EXPECT_EQ(cellString(table, 2, 1), "\n  Lab\n\n");
    EXPECT_EQ(table.cell(2, 1).alignment, pdf::CellAlignment::left());
    EXPECT_EQ(table.cell(2, 0).alignment, pdf::CellAlignment::center());
    EXPECT_EQ(table.widths(), (std::vector<double>{0.4, 0.6}));
    EXPECT_TRUE(table.showHeadersOnEveryPage);
    EXPECT_FALSE(table.shouldSplitCellsOnPageBreak);
}

struct TitleCase {
    const char* name;
    // An absent name and an empty one are different cases: the first leaves the title bare, the
    // second still adds the brackets, as "Details ()".
    std::optional<std::string> pluginName;
    const char* secondTitle;
};

class PluginTableTitle : public ::testing::TestWithParam<TitleCase> {};

TEST_P(PluginTableTitle, NamesThePluginInTheSecondTitleWhenGiven)
{
    const auto table = tables::pluginDataTable(GetParam().pluginName, {"Record No.", "Details"}, {});
    EXPECT_EQ(table.rowCount(), 1U);
    EXPECT_EQ(cellString(table, 0, 1), "\n  " + std::string(GetParam().secondTitle) + "\n\n");
}

INSTANTIATE_TEST_SUITE_P(Names, PluginTableTitle,
                         ::testing::Values(TitleCase{"absent", std::nullopt, "Details"},
                                           TitleCase{"empty", "", "Details ()"},
                                           TitleCase{"given", "Mail", "Details (Mail)"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PDFReportTables, PluginRowsAreNumberedByPositionAndSplitAcrossPagesUnderARepeatedHeader)
{
    const std::vector<std::string> headers{"Record No.", "Message"};
    std::vector<StyledText> rows;
    for (int row = 0; row < 120; ++row) {
        // Record numbers in the data are not the row numbers shown.
        const std::map<std::string, std::string> data{{"Record No.", std::to_string(900 + row)},
                                                      {"Message", "Line one of " + std::to_string(row) + "\nline two"}};
        rows.push_back(tables::attributedDetails(headers, data));
    }
    const auto table = tables::pluginDataTable("Mail", {"Record No.", "Details"}, rows);
    // Table row 3 comes from the loop's row 2, whose data says 902, yet its first cell shows 3.
    EXPECT_EQ(cellString(table, 3, 0), "\n  3\n\n");
    EXPECT_EQ(table.cell(3, 0).alignment, pdf::CellAlignment::top());
    EXPECT_EQ(table.widths(), (std::vector<double>{0.18, 0.82}));
    EXPECT_TRUE(table.shouldSplitCellsOnPageBreak);

    quarn::testing::TemporaryDirectory folder;
    pdf::Document document(pdf::PageFormat::a4(), {0, 32, 24, 32});
    document.addTable(pdf::Container::contentLeft, table);
    document.write(folder / "plugin.pdf");
    const int pages = tools::pageCount(folder / "plugin.pdf");
    // On a single page the loop below would pass without proving that the header repeats.
    ASSERT_GE(pages, 2);
    for (int page = 1; page <= pages; ++page)
        EXPECT_EQ(tools::occurrences(tools::pageText(folder / "plugin.pdf", page), "Details (Mail)"), 1U) << page;
    // Searching the whole document shows that no row is lost or drawn twice where a page ends. The
    // newline in the search text keeps "Line one of 1" from also matching rows 10 to 19 and 100 to
    // 119.
    const std::string text = tools::pageText(folder / "plugin.pdf");
    for (int row = 0; row < 120; ++row)
        ASSERT_EQ(tools::occurrences(text, "Line one of " + std::to_string(row) + "\n"), 1U) << row;
}

} // namespace
} // namespace quarn
