/*
 * Turns a name into a single file name and gives writers a moveReports that does nothing.
 */
#include "core/Services/ReportServices/QuarnReportServiceType.h"

#include <algorithm>

namespace quarn {

std::string reportFileName(std::string_view name)
{
    // These two hold no slash to replace, yet name a folder.
    if (name == "." || name == "..")
        return "_";
    std::string fileName(name);
    std::replace_if(fileName.begin(), fileName.end(), [](char c) { return c == '/' || c == '\0'; }, '_');
    return fileName;
}

void QuarnReportServiceType::moveReports(const std::filesystem::path&, const std::filesystem::path&,
                                         const std::optional<std::string>&)
{
}

} // namespace quarn
