/*
 * Sends each report request to the writer kept for its format. Case and global reports pass
 * straight through, while a one-plugin report is first prepared: the table is copied, the
 * self-added columns and, when asked, the unbookmarked rows are dropped from the copy, and an
 * empty result is refused before a writer is called. Progress text goes out just before the writer
 * runs and is ended whether it returns or throws. The writers and progressMessage are shared by
 * all calls on one instance, so it should run one report at a time.
 */
#include "core/Services/ReportServices/QuarnReportService.h"

#include "core/Models/ResultTable.h"
#include "core/Services/_Mocks/MockReportServices.h"
#include "core/Utils/QLogger.h"

#include <algorithm>

namespace quarn {

QuarnReportService::QuarnReportService(std::shared_ptr<QuarnReportServiceType> htmlReportService,
                                       std::shared_ptr<QuarnReportServiceType> pdfReportService,
                                       std::shared_ptr<QuarnReportServiceType> csvReportService,
                                       std::shared_ptr<QuarnReportServiceType> kmlReportService)
    : writers_{std::move(htmlReportService), std::move(pdfReportService), std::move(csvReportService),
               std::move(kmlReportService)}
{
}

QuarnReportService& QuarnReportService::defaultService()
{
    // Built on the first call and kept until the program ends, so a progressMessage set on it is
    // seen by every caller. The KML slot takes a second CSV sample writer.
    static QuarnReportService service(std::make_shared<MockHTMLReportService>(),
                                      std::make_shared<MockPDFReportService>(),
                                      std::make_shared<MockCSVReportService>(),
                                      std::make_shared<MockCSVReportService>());
    return service;
}

QuarnReportServiceType& QuarnReportService::writer(QuarnReportType type) const
{
    // The position of the type in allQuarnReportTypes is the index of its writer: csv is found at
    // 2, where the constructor stored the CSV writer. A new type must take the same place in both
    // orders, since a type not in the list would give an index past the end.
    return *writers_[static_cast<std::size_t>(std::find(allQuarnReportTypes.begin(), allQuarnReportTypes.end(), type) -
                                              allQuarnReportTypes.begin())];
}

const std::vector<std::string>& QuarnReportService::selfAddedHeaders()
{
    static const std::vector<std::string> headers{"Record No.", "Plugin Record No.", "Bookmarked", "Tag/s"};
    return headers;
}

std::vector<std::string> QuarnReportService::removeSelfAddedHeaders(ResultTable& table)
{
    // Whole titles only: a data column such as "Bookmarked Sites" stays.
    std::vector<std::string> headers = table.headers();
    std::erase_if(headers, [](const std::string& header) {
        return std::ranges::find(selfAddedHeaders(), header) != selfAddedHeaders().end();
    });
    // Alters the table passed in, so generateReport hands over its copy. Headers "Record No.",
    // "URL", "Bookmarked" leave just "URL".
    table.setHeaders(headers);
    return headers;
}

std::filesystem::path QuarnReportService::generateCaseReport(const std::filesystem::path& to,
                                                             const std::string& fileName,
                                                             const std::optional<std::filesystem::path>& logoURL,
                                                             const std::string& title,
                                                             const std::optional<std::string>& description,
                                                             const CaseInformation& caseInfo,
                                                             QuarnReportType reportType)
{
    return writer(reportType).generateCaseReport(to, fileName, logoURL, title, description, caseInfo);
}

GeneratedReport QuarnReportService::generateReport(QuarnReportType ofType, ItemSelectionType with,
                                                   ResultTable& table, const std::filesystem::path& at,
                                                   const std::optional<std::filesystem::path>& logoURL,
                                                   const CaseInformation& caseInfo, const std::string& title,
                                                   const std::string& fileName, const std::string& sourcePath,
                                                   bool showTimestampsTypes)
{
    const std::shared_ptr<ResultTable> copy = table.makeCopy();
    removeSelfAddedHeaders(*copy);
    if (with == ItemSelectionType::bookmarked) {
        const std::set<std::string>& bookmarked = copy->selectedRowIDs();
        TableRows rows = copy->rows();
        // With rows r1, r2 and r3 and only r2 selected, the report gets r2 alone; a selected id
        // without a row adds nothing.
        std::erase_if(rows, [&](const TableRow& row) { return !bookmarked.contains(row->id()); });
        copy->setRows(std::move(rows));
    }
    if (copy->rows().empty()) {
        QLogger::log("Error generating report: " + copy->name() + " data array is empty.", QLogger::LogLevel::error);
        // Five rows with none bookmarked give the first text when bookmarked rows were asked for;
        // a table without rows gives the second when they were not.
        throw QuarnReportError::createReportError(with == ItemSelectionType::bookmarked
                                                      ? "No items have been bookmarked for reporting."
                                                      : "No Items have been found for reporting.");
    }

    // The source path goes as it is: each writer writes line breaks in its own format.
    const QuarnReportDataModel pluginData(title, std::nullopt, copy, sourcePath, showTimestampsTypes);
    // Sent after the checks, so a refused report shows no progress that would have to be ended.
    if (progressMessage)
        progressMessage(hudMessageSingle(ofType));
    std::optional<std::filesystem::path> url;
    try {
        url = writer(ofType).generatePluginReport(at, fileName, logoURL, caseInfo, pluginData);
    } catch (...) {
        // Without this a failed writer would leave the progress text showing; the error itself
        // goes on to the caller unchanged.
        if (progressMessage)
            progressMessage(std::nullopt);
        throw;
    }
    if (progressMessage)
        progressMessage(std::nullopt);
    return {url, toastMessageSingle(ofType)};
}

std::optional<std::filesystem::path> QuarnReportService::generateGlobalReport(
    const std::filesystem::path& to, const std::string& fileName, const std::optional<std::filesystem::path>& logoURL,
    const std::string& documentTitle, const CaseInformation& caseInfo, const QuarnReportDataList& pluginsData,
    const HTMLNavSections& sections, QuarnReportType reportType)
{
    return writer(reportType).generateGlobalReport(to, fileName, logoURL, documentTitle, caseInfo, pluginsData,
                                                   sections);
}

} // namespace quarn
