#pragma once

#include "core/Models/TemplateFileModel.h"
#include "core/Services/ReportServices/QuarnReportServiceType.h"
#include "core/Services/ReportServices/QuarnReportType.h"

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

class ResultTable;

// What a one-plugin report gave: the file (none when the writer wrote none) and
// the text to show now that it is done.
struct GeneratedReport {
    std::optional<std::filesystem::path> generatedReportURL;
    std::string generatedReportMessage;
};

// The one object through which an application asks for reports: one writer per
// report type. A one-plugin report works on a copy of the table without the
// columns the case database added, optionally only its bookmarked rows.
// Reports block until written: call them off the main thread, which must not
// wait for them (a one-plugin report takes its copy of the table there).
class QuarnReportService {
public:
    // Receives the progress text to show, and none when the progress display ends.
    // Called on the thread that runs the report.
    using ProgressMessage = std::function<void(const std::optional<std::string>&)>;

    QuarnReportService(std::shared_ptr<QuarnReportServiceType> htmlReportService,
                       std::shared_ptr<QuarnReportServiceType> pdfReportService,
                       std::shared_ptr<QuarnReportServiceType> csvReportService,
                       std::shared_ptr<QuarnReportServiceType> kmlReportService);
    virtual ~QuarnReportService() = default;

    // The shared instance over the sample writers, which write nothing.
    static QuarnReportService& defaultService();

    // The columns every case database adds to a result table.
    static const std::vector<std::string>& selfAddedHeaders();

    // Removes the self-added columns from the table's own headers and returns the rest, in order.
    virtual std::vector<std::string> removeSelfAddedHeaders(ResultTable& table);

    virtual std::filesystem::path generateCaseReport(const std::filesystem::path& to, const std::string& fileName,
                                                     const std::optional<std::filesystem::path>& logoURL,
                                                     const std::string& title,
                                                     const std::optional<std::string>& description,
                                                     const CaseInformation& caseInfo, QuarnReportType reportType);

    // One plugin's report. Throws QuarnReportError when no rows are left to report.
    // The caller's table keeps its rows and bookmarks: the report works on a copy,
    // taken on the main thread once the table's bookmark changes asked for so far
    // have been applied.
    virtual GeneratedReport generateReport(QuarnReportType ofType, ItemSelectionType with, ResultTable& table,
                                           const std::filesystem::path& at,
                                           const std::optional<std::filesystem::path>& logoURL,
                                           const CaseInformation& caseInfo, const std::string& title,
                                           const std::string& fileName, const std::string& sourcePath,
                                           bool showTimestampsTypes);

    virtual std::optional<std::filesystem::path> generateGlobalReport(
        const std::filesystem::path& to, const std::string& fileName,
        const std::optional<std::filesystem::path>& logoURL, const std::string& documentTitle,
        const CaseInformation& caseInfo, const QuarnReportDataList& pluginsData, const HTMLNavSections& sections,
        QuarnReportType reportType);

    ProgressMessage progressMessage;

private:
    QuarnReportServiceType& writer(QuarnReportType type) const;

    // In the order of the report types.
    std::array<std::shared_ptr<QuarnReportServiceType>, allQuarnReportTypes.size()> writers_;
};

} // namespace quarn
