#pragma once

#include "core/Services/FileManagerService.h"
#include "core/Services/FileWriteService.h"
#include "core/Services/ReportServices/QuarnReportServiceType.h"
#include "core/Services/ReportServices/TableProtocols.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// The CSV writer: case, plugin and global reports as one UTF-8 text each, lines
// ended by a line feed. Cells and two-column entries are quoted where CSV needs it;
// titles, descriptions and source paths are free text, written as they are.
// Files are written atomically. Holds no state: reports may run at once.
class CSVReportService final : public QuarnReportServiceType {
public:
    explicit CSVReportService(FileManagerService fileManagerService = FileManagerService(),
                              FileWriteService fileWriteService = FileWriteService());

    std::string reportFolderPath() const override { return "Reports/CSV Reports"; }

    // <to>/<fileName>.csv: the title, the description and the case information.
    std::filesystem::path generateCaseReport(const std::filesystem::path& to, const std::string& fileName,
                                             const std::optional<std::filesystem::path>& logoURL,
                                             const std::string& title, const std::optional<std::string>& description,
                                             const CaseInformation& caseInfo) override;
    // <to>/Reports/CSV Reports/<fileName>.csv: the case information, the timestamp
    // legend when asked for, and the plugin with its table.
    std::optional<std::filesystem::path> generatePluginReport(const std::filesystem::path& to,
                                                              const std::string& fileName,
                                                              const std::optional<std::filesystem::path>& logoURL,
                                                              const CaseInformation& caseInfo,
                                                              const QuarnReportDataType& pluginData) override;
    // <to>/Reports/CSV Reports/<fileName>.csv: the case information, then every plugin with its table.
    std::optional<std::filesystem::path> generateGlobalReport(const std::filesystem::path& to,
                                                              const std::string& fileName,
                                                              const std::optional<std::filesystem::path>& logoURL,
                                                              const std::string& documentTitle,
                                                              const CaseInformation& caseInfo,
                                                              const QuarnReportDataList& pluginsData,
                                                              const HTMLNavSections& sections) override;

    // The header line and one line per row, cells in header order ("" for a cell the row lacks).
    static std::string addTable(const std::vector<std::string>& pluginHeaders, const TableRows& fromPluginData);

private:
    static std::string addTable(const CaseInformation& caseInfo);
    static std::string addCaseInfo(std::string_view documentTitle, const CaseInformation& caseInfo);
    static std::string addPlugins(const QuarnReportDataList& pluginsData);
    // The report folder below `outputDir`, created with its parents when missing.
    std::filesystem::path createPluginCSVReportFolder(const std::filesystem::path& outputDir) const;
    std::filesystem::path write(const std::string& fileName, const std::string& text,
                                const std::filesystem::path& folder) const;

    FileManagerService fileManagerService_;
    FileWriteService fileWriteService_;
};

} // namespace quarn
