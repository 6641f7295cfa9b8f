#pragma once

#include "core/Services/ReportServices/PDF/PDFTable.h"
#include "core/Services/ReportServices/PDFReportService/PDFReportTheme/PDFReportTheme.h"
#include "core/Services/ReportServices/PDFReportService/PDFReportTheme/PDFTableHeaders.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

// The two tables of the PDF reports, built as tables of the layout layer in the
// report table style: label and value pairs, and a plugin's result rows.
namespace quarn::pdfReportTables {

// A cell's text: two spaces and the text, between two thin blank lines.
pdf::StyledText attributedString(const std::string& text, pdf::Font font, pdf::Color fontColor);

// A result row's text: "  <header>: " and the cell's text on a line for each
// header the row's data holds, by exact key, in the headers' order; between two
// thin blank lines. Columns of the data that are not headers are not shown.
template <typename Dictionary>
pdf::StyledText attributedDetails(const std::vector<std::string>& pluginHeaders, const Dictionary& data)
{
    pdf::StyledText details = PDFReportTheme::newLine();
    for (const auto& header : pluginHeaders) {
        const auto entry = data.find(header);
        if (entry == data.end())
            continue;
        details.append("  " + header + ": ", pdfReportText::label, pdfReportText::labelColor);
        details.append(std::string(entry->second) + "\n", pdfReportText::value, pdfReportText::valueColor);
    }
    return details.append(PDFReportTheme::newLine());
}

// Pairs in rows 1..n under the two titles; widths 0.4 and 0.6; the header row on
// every page; rows move whole to the next page.
pdf::Table labelValueTable(const PDFTableHeaders& headers, const std::vector<std::pair<std::string, std::string>>& tuples);

// Rows numbered from 1 in the order given, each with its details; widths 0.18 and
// 0.82; the header row on every page; rows split at page breaks. The second
// title gets " (<plugin name>)" when a plugin name is given.
pdf::Table pluginDataTable(const std::optional<std::string>& pluginName, const PDFTableHeaders& headers,
                           std::vector<pdf::StyledText> rowDetails);

} // namespace quarn::pdfReportTables
