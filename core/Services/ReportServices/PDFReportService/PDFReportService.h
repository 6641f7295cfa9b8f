#pragma once

#include "core/Services/FileManagerService.h"
#include "core/Services/ReportServices/PDF/PDFDocument.h"
#include "core/Services/ReportServices/PDFReportService/PDFReportTheme/PDFReportTheme.h"
#include "core/Services/ReportServices/PDFReportService/PDFReportTheme/PDFTableHeaders.h"
#include "core/Services/ReportServices/QuarnReportServiceType.h"
#include "core/Services/ReportServices/TableProtocols.h"
#include "core/Utils/SystemInfo.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quarn {

// The PDF report writer: case, plugin and global reports on A4 pages (margins 0
// top, 32 left, 24 bottom, 32 right) with the logo, "N - M" page numbers and the
// document information; the global report gets its contents page and bookmarks
// from the companion tool tocsmith. One writer makes one report at a time.
class PDFReportService final : public QuarnReportServiceType {
public:
    // Finds tocsmith; none when it is not there.
    using ToolLocator = std::function<std::optional<std::filesystem::path>()>;

    // The tool in the core's resource bundle under its name for the running Mac's processor.
    static std::optional<std::filesystem::path> bundledTocsmith();
    // "tocsmith_arm64" on Apple silicon, "tocsmith_x86_64" otherwise.
    static std::string tocsmithResourceName(MacArchitecture architecture);

    explicit PDFReportService(FileManagerService fileManagerService = FileManagerService(),
                              ToolLocator tocsmith = bundledTocsmith);

    std::string reportFolderPath() const override { return "Reports/PDF Reports"; }
    // The look of the report's headings and texts; it never changes.
    const PDFReportTheme& theme() const { return theme_; }

    // Written straight into `to`; the description is not used.
    std::filesystem::path generateCaseReport(const std::filesystem::path& to, const std::string& fileName,
                                             const std::optional<std::filesystem::path>& logoURL,
                                             const std::string& title, const std::optional<std::string>& description,
                                             const CaseInformation& caseInfo) override;
    // Written into "Reports/PDF Reports" below `to`; always a file when it returns.
    std::optional<std::filesystem::path> generatePluginReport(const std::filesystem::path& to,
                                                              const std::string& fileName,
                                                              const std::optional<std::filesystem::path>& logoURL,
                                                              const CaseInformation& caseInfo,
                                                              const QuarnReportDataType& pluginData) override;
    // Written into "Reports/PDF Reports" below `to`, then given its table of
    // contents by tocsmith; the sections are not used.
    std::optional<std::filesystem::path> generateGlobalReport(const std::filesystem::path& to,
                                                              const std::string& fileName,
                                                              const std::optional<std::filesystem::path>& logoURL,
                                                              const std::string& documentTitle,
                                                              const CaseInformation& caseInfo,
                                                              const QuarnReportDataList& pluginsData,
                                                              const HTMLNavSections& sections) override;

    // Additions to the current document (the one of the last report, or a blank one).
    void addMetadata(const std::string& title, const std::string& author, const std::string& subject,
                     const std::vector<std::string>& keywords);
    void addTitle(const std::string& text, pdf::Container container);
    void addDescription(const std::string& text, pdf::Container container);
    void addHeader(const std::string& text, pdf::Container container);
    void addParagraph(const std::string& text, pdf::Container container);
    void addFooter(const std::string& text, pdf::Container container);
    // (file name, path)
    void addPluginSource(const std::pair<std::string, std::string>& source, pdf::Container container);
    // The picture at its own size when none is given, with rounded corners of radius 8.
    void addImage(const pdf::Image& image, pdf::Container container, const std::optional<std::string>& caption,
                  const std::optional<pdf::Size>& size, pdf::ImageSizeFit sizeFit);
    // The label and value table ("Fields" / "Details" in the reports).
    void addTable(const PDFTableHeaders& headers, const CaseInformation& fromTuples);
    // A plugin's rows, numbered from 1, each with its cells under `pluginHeaders`.
    void addTable(const std::optional<std::string>& pluginName, const PDFTableHeaders& pdfHeaders,
                  const std::vector<std::string>& pluginHeaders, const TableRows& fromPluginData);

private:
    void newDocument();
    std::optional<std::filesystem::path> createPluginPDFReportFolder(const std::filesystem::path& outputDir) const;
    std::filesystem::path reportFolderOrThrow(const std::filesystem::path& outputDir) const;
    void addCommonContent(const std::string& title, const std::string& author, const std::string& subject,
                          const std::optional<std::filesystem::path>& logoURL);
    void addCaseInfo(const std::string& documentTitle, const CaseInformation& caseInfo);
    void addPlugins(const QuarnReportDataList& plugins);
    // A section listed in contents carries the mark that the table-of-contents tool finds.
    void addPluginSection(const QuarnReportDataType& plugin, const std::optional<std::string>& tableName,
                          bool listedInContents);
    void addSpace(double points);
    // Runs tocsmith from `input` to `output` and returns what it printed.
    std::string addTableOfContents(const std::filesystem::path& input, const std::filesystem::path& output) const;

    FileManagerService fileManagerService_;
    ToolLocator tocsmith_;
    PDFReportTheme theme_;
    std::unique_ptr<pdf::Document> document_;
};

} // namespace quarn
