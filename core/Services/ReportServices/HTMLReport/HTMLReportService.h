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
    // information, a global report around it whose frame page and document are
    // named "<plugin title> Report", the file name cut short between characters
    // where the file system holds no name that long. Throws ReportServiceError
    // "HTMLReportService" 405 when the report folder or the styles folder cannot
    // be made.
    std::optional<std::filesystem::path> generatePluginReport(const std::filesystem::path& to,
                                                              const std::string& fileName,
                                                              const std::optional<std::filesystem::path>& logoURL,
                                                              const CaseInformation& caseInfo,
                                                              const QuarnReportDataType& pluginData) override;
    // "Home.html" with the case information and <fileName>.html, the frame page
    // whose sidebar opens each section's plugin pages; `pluginsData` is not used.
    // No page replaces another that the report writes or opens: when a sidebar
    // entry opens <fileName>.html, the frame page is the first
    // "<fileName> N.html" (N = 2, 3, ...) that none opens, and the case
    // information page the first "Home N.html" that none of them is. Returns
    // the frame page's URL.
    std::optional<std::filesystem::path> generateGlobalReport(const std::filesystem::path& to,
                                                              const std::string& fileName,
                                                              const std::optional<std::filesystem::path>& logoURL,
                                                              const std::string& documentTitle,
                                                              const CaseInformation& caseInfo,
                                                              const QuarnReportDataList& pluginsData,
                                                              const HTMLNavSections& sections) override;

private:
    // Whether the frame page's name may be cut short to fit the file system:
    // only a name made from a plugin title is; a caller's is written as given.
    enum class FrameFileName { asGiven, cutToFit };

    std::filesystem::path writeGlobalReport(const std::filesystem::path& to, const std::string& fileName,
                                            FrameFileName frameFileName,
                                            const std::optional<std::filesystem::path>& logoURL,
                                            const std::string& documentTitle, const CaseInformation& caseInfo,
                                            const HTMLNavSections& sections);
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
