#pragma once

#include "core/Services/ReportServices/PDF/PDFStyledText.h"
#include "core/Services/ReportServices/PDF/PDFTableStyle.h"

#include <string>

namespace quarn {

// The fonts and colours of report text, and the styled texts built from them.
// Every run carries exactly a font and a colour.
struct PDFReportTheme {
    pdf::Font titleFont;
    pdf::Color titleColor;
    pdf::Font descriptionFont;
    pdf::Color descriptionColor;
    pdf::Font headerFont;
    pdf::Color headerColor;
    pdf::Color headerBackground; // carried for callers; the tables take their look from quarnPDFTableStyle
    pdf::Font rowFont;
    pdf::Color rowColor;
    pdf::CellStyle cellStyle;    // likewise

    pdf::StyledText title(const std::string& text) const;
    // "Plugin Decription: " (so spelled in every report) and then the text.
    pdf::StyledText description(const std::string& text) const;
    pdf::StyledText header(const std::string& text) const;
    pdf::StyledText row(const std::string& text) const;
    // "'<file name>' located at:\n" and then the path; the same for every theme.
    pdf::StyledText pluginSource(const std::string& fileName, const std::string& sourcePath) const;
    // One thin blank line ("\n" at 6 points) that table cells put around their text.
    static pdf::StyledText newLine();
};

// The label fonts and colours the report tables and texts share.
namespace pdfReportText {
inline constexpr pdf::Font label = pdf::Font::system(12, pdf::FontWeight::semibold);
inline constexpr pdf::Font value = pdf::Font::system(12);
inline constexpr pdf::Color labelColor = pdf::Color::black();
inline constexpr pdf::Color valueColor = pdf::Color::darkGray();
} // namespace pdfReportText

} // namespace quarn
