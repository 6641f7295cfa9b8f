/*
 * Answers the three report requests without creating a file, ignoring the destination, the logo,
 * the case details and the report data.
 */
#include "core/Services/_Mocks/MockReportServices.h"

namespace quarn {

std::filesystem::path MockReportService::generateCaseReport(const std::filesystem::path&, const std::string&,
                                                            const std::optional<std::filesystem::path>&,
                                                            const std::string&, const std::optional<std::string>&,
                                                            const CaseInformation&)
{
    // The return type is a plain path with no absent state, so a caller checks empty() here,
    // whereas the other two calls return an optional to test.
    return {};
}

std::optional<std::filesystem::path> MockReportService::generatePluginReport(
    const std::filesystem::path&, const std::string&, const std::optional<std::filesystem::path>&,
    const CaseInformation&, const QuarnReportDataType&)
{
    return std::nullopt;
}

std::optional<std::filesystem::path> MockReportService::generateGlobalReport(
    const std::filesystem::path&, const std::string&, const std::optional<std::filesystem::path>&,
    const std::string&, const CaseInformation&, const QuarnReportDataList&, const HTMLNavSections&)
{
    return std::nullopt;
}

} // namespace quarn
