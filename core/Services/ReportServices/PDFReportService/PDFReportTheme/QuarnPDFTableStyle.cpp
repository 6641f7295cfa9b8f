/*
 * Describes the look of the report tables and hands each caller a style object of its own. The
 * header counts of 1 match the tables' layout, with titles in row 0 and labels or record numbers
 * in column 0.
 */
#include "core/Services/ReportServices/PDFReportService/PDFReportTheme/QuarnPDFTableStyle.h"

namespace quarn {

using pdf::CellStyle;
using pdf::Color;
using pdf::Font;
using pdf::LineStyle;

std::shared_ptr<pdf::TableStyle> quarnPDFTableStyle()
{
    const LineStyle rule = LineStyle::full(Color::black(), 0.5);
    // Borders go by position: the first entry is the left edge, the last the bottom one.
    const pdf::CellBorders rowRule{rule, LineStyle::none(), LineStyle::none(), rule};
    const Color text = Color::gray(59.0 / 255.0);

    auto style = std::make_shared<pdf::TableStyle>();
    style->columnHeaderCount = 1;
    style->rowHeaderCount = 1;
    style->footerCount = 0;
    style->outline = LineStyle::full(Color::darkGray(), 1.0);
    style->columnHeaderStyle = CellStyle{Color::black(), Color::white(), rowRule, Font::boldSystem(14)};
    style->rowHeaderStyle = CellStyle{Color::white(), text, rowRule, Font::boldSystem(12)};
    style->contentStyle = CellStyle{Color::gray(246.0 / 255.0), text, rowRule, Font::system(14)};
    style->alternatingContentStyle = CellStyle{Color::gray(233.0 / 255.0), text, rowRule, Font::system(14)};
    style->footerStyle = CellStyle{}; // the generator's default; no footer rows are used
    return style;
}

} // namespace quarn
