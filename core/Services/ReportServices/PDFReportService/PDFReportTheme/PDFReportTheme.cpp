/*
 * Turns plain strings into styled text for the reports. Titles, headers, rows and the body of a
 * description take the theme's own fonts and colours; the description's label, the plugin source
 * and the blank line use fixed ones, so another theme leaves those as they are.
 */
#include "core/Services/ReportServices/PDFReportService/PDFReportTheme/PDFReportTheme.h"

namespace quarn {

using pdf::StyledText;

StyledText PDFReportTheme::title(const std::string& text) const
{
    return StyledText(text, titleFont, titleColor);
}

StyledText PDFReportTheme::description(const std::string& text) const
{
    StyledText styled("Plugin Decription: ", pdfReportText::label, pdfReportText::labelColor);
    return styled.append(text, descriptionFont, descriptionColor);
}

StyledText PDFReportTheme::header(const std::string& text) const
{
    return StyledText(text, headerFont, headerColor);
}

StyledText PDFReportTheme::row(const std::string& text) const
{
    return StyledText(text, rowFont, rowColor);
}

StyledText PDFReportTheme::pluginSource(const std::string& fileName, const std::string& sourcePath) const
{
    StyledText styled("'" + fileName + "' located at:\n", pdfReportText::label, pdfReportText::labelColor);
    return styled.append(sourcePath, pdfReportText::value, pdfReportText::valueColor);
}

StyledText PDFReportTheme::newLine()
{
    // At 6 points, half the size of the 12-point cell text, the line pads a cell without adding a
    // full blank line.
    return StyledText("\n", pdf::Font::system(6, pdf::FontWeight::semibold), pdf::Color::black());
}

} // namespace quarn
