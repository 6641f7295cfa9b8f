/*
 * Pins down the look of the PDF report, from settings to drawn pixels. The theme tests compare
 * fonts, colours and the exact runs its builders return, and the style tests first check that two
 * reads share no state. The last test renders a small table and uses runsDown to turn a vertical
 * line of pixels into bands of grey, whose positions then tell it where to look for the label
 * column, the rules and the outline.
 */
#include "core/Services/ReportServices/PDF/PDFDocument.h"
#include "core/Services/ReportServices/PDF/tests/PDFTestSupport.h"
#include "core/Services/ReportServices/PDFReportService/PDFReportService.h"
#include "core/Services/ReportServices/PDFReportService/PDFReportTables.h"
#include "core/Services/ReportServices/PDFReportService/PDFReportTheme/PDFReportTheme.h"
#include "core/Services/ReportServices/PDFReportService/PDFReportTheme/QuarnPDFTableStyle.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace quarn {
namespace {

using pdf::Color;
using pdf::Font;
using pdf::FontWeight;
using pdf::TextRun;
namespace tools = quarn::testing::pdf;

const Font semibold12 = Font::system(12, FontWeight::semibold);

TEST(PDFReportTheme, TheWritersThemeHoldsTheReportsFontsAndColours)
{
    const PDFReportService writer;
    const PDFReportTheme& theme = writer.theme();
    EXPECT_EQ(theme.titleFont, Font::boldSystem(22));
    EXPECT_EQ(theme.titleColor, Color::black());
    EXPECT_EQ(theme.descriptionFont, Font::system(12));
    EXPECT_EQ(theme.descriptionColor, Color::gray(1.0 / 3.0));
    EXPECT_EQ(theme.headerFont, Font::boldSystem(12));
    EXPECT_EQ(theme.headerColor, Color::white());
    EXPECT_EQ(theme.headerBackground, Color::gray(1.0 / 3.0));
    EXPECT_EQ(theme.rowFont, Font::system(11));
    EXPECT_EQ(theme.rowColor, Color::black());
    EXPECT_EQ(theme.cellStyle, (pdf::CellStyle{Color::gray(0, 0), Color::black(), {}, Font::system(12)}));
}

TEST(PDFReportTheme, BuildersGiveRunsOfExactlyTheirFontAndColour)
{
    // Taken as a copy because the service is a temporary that ends with this statement, and
    // because fields are changed below.
    PDFReportTheme theme = PDFReportService().theme();
    EXPECT_EQ(theme.title("Case").runs(), (std::vector<TextRun>{{"Case", Font::boldSystem(22), Color::black()}}));
    EXPECT_EQ(theme.header("H").runs(), (std::vector<TextRun>{{"H", Font::boldSystem(12), Color::white()}}));
    EXPECT_EQ(theme.row("R").runs(), (std::vector<TextRun>{{"R", Font::system(11), Color::black()}}));
    EXPECT_EQ(theme.description("Reads mail").runs(),
              (std::vector<TextRun>{{"Plugin Decription: ", semibold12, Color::black()},
                                    {"Reads mail", Font::system(12), Color::darkGray()}}));
    // An empty description still yields the label.
    EXPECT_EQ(theme.description("").string(), "Plugin Decription: ");

    theme.titleColor = Color::white();
    // A size of 30 would show up in the source line's second run if that builder read this field;
    // it is expected to stay at 12.
    theme.descriptionFont = Font::system(30);
    EXPECT_EQ(theme.title("Case").runs().front().color, Color::white());
    // The source line and the thin line ignore the theme's fields.
    EXPECT_EQ(theme.pluginSource("", "").runs(),
              (std::vector<TextRun>{{"'' located at:\n", semibold12, Color::black()},
                                    {"", Font::system(12), Color::darkGray()}}));
    EXPECT_EQ(theme.pluginSource("Mail", "/a/b").string(), "'Mail' located at:\n/a/b");
    EXPECT_EQ(PDFReportTheme::newLine().runs(),
              (std::vector<TextRun>{{"\n", Font::system(6, FontWeight::semibold), Color::black()}}));
}

TEST(QuarnPDFTableStyle, EveryReadIsANewStyleWithTheSameSettings)
{
    const auto first = quarnPDFTableStyle();
    const auto second = quarnPDFTableStyle();
    // Comparing the settings proves something only when the two pointers lead to different
    // objects.
    ASSERT_NE(first.get(), second.get());
    EXPECT_EQ(*first, *second);
    first->contentStyle.fillColor = Color::white();
    EXPECT_EQ(second->contentStyle.fillColor, Color::gray(246.0 / 255.0));
    // A third read after the change shows that altering one style does not leak into later ones.
    EXPECT_EQ(*quarnPDFTableStyle(), *second);
}

// Runs of one colour down a vertical line of the page, shorter runs (rules,
// antialiased edges) left out.
struct ColourRun {
    // The red channel, 0 to 255, for a grey pixel; -1 for a coloured one.
    int level;
    double top;
    // The last sample inside the run, so the next run starts at least one step further down.
    double bottom;
};

std::vector<ColourRun> runsDown(const tools::RenderedPage& page, double x, double fromY, double toY)
{
    std::vector<ColourRun> runs;
    const double step = 0.25;
    for (double y = fromY; y < toY; y += step) {
        const auto pixel = page.pixel(x, y);
        const bool grey = std::abs(pixel.red - pixel.green) < 3 && std::abs(pixel.green - pixel.blue) < 3;
        const int level = grey ? pixel.red : -1;
        // The comparison is with the level that opened the run, not the previous sample, so a slow
        // fade cannot stretch it: after 233, a 235 still joins and a 236 starts a new run.
        if (!runs.empty() && std::abs(runs.back().level - level) <= 2)
            runs.back().bottom = y;
        else
            runs.push_back({level, y, y});
    }
    // Neighbours are not joined after this, so two bands of equal grey parted by a thin rule stay
    // separate entries. A run from 10 to 12.75 is dropped, one from 10 to 13 stays.
    std::erase_if(runs, [](const ColourRun& run) { return run.bottom - run.top < 3; });
    return runs;
}

TEST(QuarnPDFTableStyle, DrawsABlackHeaderAWhiteFirstColumnAndAlternatingGreyRows)
{
    quarn::testing::TemporaryDirectory folder;
    pdf::Document document(pdf::PageFormat::a4(), {0, 32, 24, 32});
    // Leaves white page above the table, which gives the first band expected below.
    document.addSpace(pdf::Container::contentLeft, 40);
    document.addTable(pdf::Container::contentLeft,
                      pdfReportTables::labelValueTable({"Fields", "Details"}, {{"A", "1"}, {"B", "2"}, {"C", "3"}}));
    document.write(folder / "style.pdf");

    const tools::RenderedPage page(folder / "style.pdf", 1, 288);
    // The A4 width in points less 32 on both sides, about 531.28.
    const double width = 595.2756 - 64;
    // At 97 percent of the width, x is about 547.3, near the right edge and clear of the short,
    // left-aligned values, so the samples meet fill and not glyphs.
    const auto valueColumn = runsDown(page, 32 + width * 0.97, 20, 400);
    ASSERT_GE(valueColumn.size(), 6U);
    EXPECT_EQ(valueColumn[0].level, 255); // the page above the table
    EXPECT_EQ(valueColumn[1].level, 0);   // header row
    EXPECT_EQ(valueColumn[2].level, 233); // row 1
    // The same 246 as the contentStyle fill checked in the style test above.
    EXPECT_EQ(valueColumn[3].level, 246); // row 2
    EXPECT_EQ(valueColumn[4].level, 233); // row 3
    EXPECT_EQ(valueColumn[5].level, 255); // the page below

    // The label column: black in the header row, white in every body row.
    const double labelX = 32 + 12;
    EXPECT_EQ(page.pixel(labelX, (valueColumn[1].top + valueColumn[1].bottom) / 2).red, 0);
    // Bands 2 to 4 are body rows 1 to 3. One point below a row's top lies above its text, so the
    // pixel shows the fill.
    for (int row = 2; row <= 4; ++row)
        EXPECT_EQ(page.pixel(labelX, valueColumn[row].top + 1).red, 255) << row;

    // A black rule between body rows (below the last one the outline lies over
    // it); the table's dark grey outline at its right edge.
    for (int row = 2; row <= 3; ++row) {
        // The rule was too short for runsDown to keep, so it lies in the gap between two bands.
        // The darkest sample there is tested against 60 and not 0, since antialiasing can lighten
        // a thin line.
        const double gapTop = valueColumn[row].bottom;
        const double gapBottom = valueColumn[row + 1].top;
        int darkest = 255;
        for (double y = gapTop; y <= gapBottom; y += 0.25)
            darkest = std::min(darkest, page.pixel(32 + width * 0.97, y).red);
        EXPECT_LT(darkest, 60) << row;
    }
    // Halfway down row 2, away from the rules between rows, so the dark pixel found at the edge
    // belongs to the outline.
    const double middle = (valueColumn[3].top + valueColumn[3].bottom) / 2;
    int outline = 255;
    for (double x = 32 + width - 1; x <= 32 + width + 1; x += 0.25)
        outline = std::min(outline, page.pixel(x, middle).red);
    // 85 is a third of 255. The tolerance accepts 60 to 110, which a black rule or a light fill
    // would miss.
    EXPECT_NEAR(outline, 85, 25);
}

} // namespace
} // namespace quarn
