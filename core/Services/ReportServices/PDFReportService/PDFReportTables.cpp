/*
 * Builds both report tables on one frame of two columns, with the titles in row 0 and the data
 * from row 1 on. styledTable makes the empty frame, and the two builders fill its cells, passing
 * plain strings through attributedString; the details of a plugin table arrive already styled.
 * Empty input gives a table of the title row alone.
 */
#include "core/Services/ReportServices/PDFReportService/PDFReportTables.h"

#include "core/Services/ReportServices/PDFReportService/PDFReportTheme/QuarnPDFTableStyle.h"

namespace quarn::pdfReportTables {

namespace {

const pdf::Font titleFont = pdf::Font::system(12);

// bodyRows leaves out the title row, which is added here. The widths need one entry for each of
// the two columns; both callers pass shares that add up to 1.
pdf::Table styledTable(std::size_t bodyRows, std::vector<double> widths)
{
    pdf::Table table(bodyRows + 1, 2);
    table.setStyle(quarnPDFTableStyle());
    table.showHeadersOnEveryPage = true;
    table.setWidths(std::move(widths));
    return table;
}

} // namespace

// "Name" becomes "\n  Name\n\n": the first and last line feeds are the thin ones, the middle one
// ends the text's own line.
pdf::StyledText attributedString(const std::string& text, pdf::Font font, pdf::Color fontColor)
{
    pdf::StyledText styled = PDFReportTheme::newLine();
    styled.append("  " + text + "\n", font, fontColor);
    return styled.append(PDFReportTheme::newLine());
}

pdf::Table labelValueTable(const PDFTableHeaders& headers, const std::vector<std::pair<std::string, std::string>>& tuples)
{
    pdf::Table table = styledTable(tuples.size(), {0.4, 0.6});
    table.cell(0, 0).content = attributedString(headers.firstColumn, titleFont, pdf::Color::white());
    table.cell(0, 1).content = attributedString(headers.secondColumn, titleFont, pdf::Color::white());
    for (std::size_t index = 0; index < tuples.size(); ++index) {
        const auto& [label, value] = tuples[index];
        table.cell(index + 1, 0).content = attributedString(label, pdfReportText::label, pdfReportText::labelColor);
        auto& valueCell = table.cell(index + 1, 1);
        valueCell.content = attributedString(value, pdfReportText::value, pdfReportText::valueColor);
        valueCell.alignment = pdf::CellAlignment::left();
    }
    return table;
}

pdf::Table pluginDataTable(const std::optional<std::string>& pluginName, const PDFTableHeaders& headers,
                           std::vector<pdf::StyledText> rowDetails)
{
    pdf::Table table = styledTable(rowDetails.size(), {0.18, 0.82});
    table.shouldSplitCellsOnPageBreak = true;
    // No name gives "Details", the name "Notes" gives "Details (Notes)", and a name that is
    // present but empty still gives "Details ()".
    const std::string suffix = pluginName ? " (" + *pluginName + ")" : "";
    table.cell(0, 0).content = attributedString(headers.firstColumn, titleFont, pdf::Color::white());
    table.cell(0, 1).content = attributedString(headers.secondColumn + suffix, titleFont, pdf::Color::white());
    for (std::size_t index = 0; index < rowDetails.size(); ++index) {
        auto& number = table.cell(index + 1, 0);
        number.content = attributedString(std::to_string(index + 1), pdfReportText::label, pdfReportText::labelColor);
        number.alignment = pdf::CellAlignment::top();
        auto& details = table.cell(index + 1, 1);
        // rowDetails is the function's own copy, so its texts can be moved out instead of copied
        // again.
        details.content = std::move(rowDetails[index]);
        details.alignment = pdf::CellAlignment::left();
    }
    return table;
}

} // namespace quarn::pdfReportTables
