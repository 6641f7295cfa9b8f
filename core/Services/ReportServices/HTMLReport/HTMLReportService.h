#pragma once

#include "core/Services/FileManagerService.h"
#include "core/Services/FileWriteService.h"
#include "core/Services/ReportServices/QuarnReportServiceType.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quarn {

// The HTML writer. Every page links the styles folder ".temp/_elements" beside it
// by a relative path, so a report folder still works once moved; the folder is
// copied from the application's resources once per output folder. A plugin report
// with case information goes on to a one-plugin global report around its page.
// The timestamp legend's flag lasts from one call to the next, so one instance
// serves one report at a time.
class HTMLReportService final : public QuarnReportServiceType {
public:
    // `stylesSource` is the "_elements" folder to copy; none when the
    // application has none (every report then fails to find its styles).
    explicit HTMLReportService(FileWriteService fileWriteService = FileWriteService(),
                               FileManagerService fileManagerService = FileManagerService(),
                               std::optional<std::filesystem::path> stylesSource = bundledStyles());

    // The "_elements" folder of the application's resources, when it has one.
    static std::optional<std::filesystem::path> bundledStyles();

    std::string reportFolderPath() const override { return "Reports/HTML Reports"; }
    // Where a page finds the styles folder, relative to the page.
    static constexpr std::string_view stylesPrefix = "./.temp/_elements/";

    // <to>/<fileName>.html, the case information page. Throws ReportServiceError
    // "HTMLReportService" 405 when the styles folder cannot be made.
    std::filesystem::path generateCaseReport(const std::filesystem::path& to, const std::string& fileName,
                                             const std::optional<std::filesystem::path>& logoURL,
                                             const std::string& title, const std::optional<std::string>& description,
                                             const CaseInformation& caseInfo) override;
    // <to>/Reports/HTML Reports/<fileName>.html, the plugin's page; with case
    // information, the frame page "<plugin title> Report.html" around it. Throws
    // ReportServiceError "HTMLReportService" 405 when the report folder or the
    // styles folder cannot be made.
    std::optional<std::filesystem::path> generatePluginReport(const std::filesystem::path& to,
                                                              const std::string& fileName,
                                                              const std::optional<std::filesystem::path>& logoURL,
                                                              const CaseInformation& caseInfo,
                                                              const QuarnReportDataType& pluginData) override;
    // "Home.html" with the case information and <fileName>.html, the frame page
    // whose sidebar opens each section's plugin pages; `pluginsData` is not used.
    // When the frame page or a plugin page is called "Home", the case information
    // goes to the first "Home N.html" (N = 2, 3, ...) that none of them is.
    std::optional<std::filesystem::path> generateGlobalReport(const std::filesystem::path& to,
                                                              const std::string& fileName,
                                                              const std::optional<std::filesystem::path>& logoURL,
                                                              const std::string& documentTitle,
                                                              const CaseInformation& caseInfo,
                                                              const QuarnReportDataList& pluginsData,
                                                              const HTMLNavSections& sections) override;

private:
    std::filesystem::path createPluginHTMLReportFolder(const std::filesystem::path& outputDir) const;
    std::filesystem::path stylesDir(const std::filesystem::path& outputDir) const;
    std::string caseInformationContent(const CaseInformation& caseInfo);
    std::filesystem::path writePage(const std::string& fileName, const std::string& page,
                                    const std::filesystem::path& folder) const;

    FileWriteService fileWriteService_;
    FileManagerService fileManagerService_;
    std::optional<std::filesystem::path> stylesSource_;
    bool showTimestampsTypes_ = false;
};

} // namespace quarn
