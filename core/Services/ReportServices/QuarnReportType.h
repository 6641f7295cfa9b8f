#pragma once

#include <array>
#include <stdexcept>
#include <string>

namespace quarn {

// The report formats, with the texts an application shows while a report is made
// and when it is done.
enum class QuarnReportType { html, pdf, csv, kml };

inline constexpr std::array allQuarnReportTypes{QuarnReportType::html, QuarnReportType::pdf, QuarnReportType::csv,
                                                QuarnReportType::kml};

// "HTML", "PDF", "CSV", "KML".
std::string value(QuarnReportType type);
// "Generating <value> Report..." and "<value> Report Generated!": one plugin's report.
std::string hudMessageSingle(QuarnReportType type);
std::string toastMessageSingle(QuarnReportType type);
// "Generating Global <value> Report..." and "Global <value> Report Generated!".
std::string hudMessageGlobal(QuarnReportType type);
std::string toastMessageGlobal(QuarnReportType type);

// The report facade's refusal to report a table; what() is the carried text.
class QuarnReportError : public std::runtime_error {
public:
    static QuarnReportError createReportError(const std::string& description) { return QuarnReportError(description); }

    std::string errorDescription() const { return what(); }

private:
    explicit QuarnReportError(const std::string& description) : std::runtime_error(description) {}
};

} // namespace quarn
