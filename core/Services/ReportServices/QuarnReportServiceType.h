#pragma once

#include "core/Services/ReportServices/QuarnReportDataType.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarn {

// The case information of a report: (label, value) pairs, printed in this order.
using CaseInformation = std::vector<std::pair<std::string, std::string>>;

// An error a report writer makes itself: its domain names the writer
// ("CSVReportService", "HTMLReportService", ...); what() is the description.
// Errors of the file services pass through writers unchanged.
class ReportServiceError : public std::runtime_error {
public:
    ReportServiceError(std::string domain, int code, const std::string& description)
        : std::runtime_error(description), domain_(std::move(domain)), code_(code)
    {
    }
    const std::string& domain() const { return domain_; }
    int code() const { return code_; }

private:
    std::string domain_;
    int code_;
};

// A report or plugin name as one file name inside the report folder: every "/"
// and NUL becomes "_", and "." or ".." becomes "_", so no name reaches another folder.
std::string reportFileName(std::string_view name);

// A report writer. It adds its own extension to `fileName`, creates what it needs
// below the output folder `to` and returns the file it wrote. The plugin and global
// reports block until the file is written: call them off the main thread. A writer
// may keep state between calls, so one instance serves one report at a time.
class QuarnReportServiceType {
public:
    virtual ~QuarnReportServiceType() = default;

    // The writer's sub-folder below the output folder.
    virtual std::string reportFolderPath() const = 0;

    // Moves ready-made report files into the writer's folder; by default there are none.
    virtual void moveReports(const std::filesystem::path& from, const std::filesystem::path& to,
                             const std::optional<std::string>& fileExtension);

    virtual std::filesystem::path generateCaseReport(const std::filesystem::path& to, const std::string& fileName,
                                                     const std::optional<std::filesystem::path>& logoURL,
                                                     const std::string& title,
                                                     const std::optional<std::string>& description,
                                                     const CaseInformation& caseInfo) = 0;

    // None when the writer wrote no file.
    virtual std::optional<std::filesystem::path> generatePluginReport(
        const std::filesystem::path& to, const std::string& fileName,
        const std::optional<std::filesystem::path>& logoURL, const CaseInformation& caseInfo,
        const QuarnReportDataType& pluginData) = 0;

    // `sections` is the sidebar of the HTML writer; the other writers ignore it.
    virtual std::optional<std::filesystem::path> generateGlobalReport(
        const std::filesystem::path& to, const std::string& fileName,
        const std::optional<std::filesystem::path>& logoURL, const std::string& documentTitle,
        const CaseInformation& caseInfo, const QuarnReportDataList& pluginsData,
        const HTMLNavSections& sections) = 0;
};

} // namespace quarn
