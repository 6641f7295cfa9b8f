/*
 * Maps each report format to its short name and builds the progress and completion texts around
 * it, so the wording for a new format comes from one new case in value().
 */
#include "core/Services/ReportServices/QuarnReportType.h"

namespace quarn {

std::string value(QuarnReportType type)
{
    switch (type) {
    case QuarnReportType::html:
        return "HTML";
    case QuarnReportType::pdf:
        return "PDF";
    case QuarnReportType::csv:
        return "CSV";
    case QuarnReportType::kml:
        return "KML";
    }
    // Reached just for a number cast to the type that matches no enumerator.
    return {};
}

std::string hudMessageSingle(QuarnReportType type) { return "Generating " + value(type) + " Report..."; }
std::string toastMessageSingle(QuarnReportType type) { return value(type) + " Report Generated!"; }
std::string hudMessageGlobal(QuarnReportType type) { return "Generating Global " + value(type) + " Report..."; }
std::string toastMessageGlobal(QuarnReportType type) { return "Global " + value(type) + " Report Generated!"; }

} // namespace quarn
