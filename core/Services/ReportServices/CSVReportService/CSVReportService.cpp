/*
 * Renders case, plugin and global reports as CSV text in memory and hands each to the file writer
 * in one piece. The generate methods join blocks from the static add helpers, which return text
 * and touch no files, and finish in write. Plugin and global reports create the report folder
 * first, so a folder that cannot be made ends the call before a table is rendered. The case report
 * goes straight into the folder it is given.
 */
#include "core/Services/ReportServices/CSVReportService/CSVReportService.h"

#include "core/Services/FileParserService.h"
#include "core/Utils/QLogger.h"

#include <exception>

namespace quarn {

CSVReportService::CSVReportService(FileManagerService fileManagerService, FileWriteService fileWriteService)
    : fileManagerService_(std::move(fileManagerService)), fileWriteService_(std::move(fileWriteService))
{
}

// One "label,value" line per entry with no header line, so the entry "Case" and "7" becomes
// "Case,7". No entries give an empty string.
std::string CSVReportService::addTable(const CaseInformation& caseInfo)
{
    std::string lines;
    for (const auto& [first, second] : caseInfo)
        lines += csvField(first) + "," + csvField(second) + "\n";
    return lines;
}

std::string CSVReportService::addCaseInfo(std::string_view documentTitle, const CaseInformation& caseInfo)
{
    std::string block;
    // An empty title leaves out its line and the blank line after it; generatePluginReport relies
    // on this by passing "".
    if (!documentTitle.empty())
        block += std::string(documentTitle) + "\n\n";
    block += "Case Information\n\n";
    block += addTable(caseInfo);
    return block;
}

std::string CSVReportService::addTable(const std::vector<std::string>& pluginHeaders, const TableRows& fromPluginData)
{
    const auto appendLine = [](std::string& text, const std::vector<std::string>& fields) {
        for (std::size_t index = 0; index < fields.size(); ++index) {
            // The comma goes before each field but the first, so three fields get two commas and
            // no line ends in a stray one.
            if (index > 0)
                text += ',';
            text += csvField(fields[index]);
        }
        text += '\n';
    };
    std::string text;
    appendLine(text, pluginHeaders);
    // The buffer is reused for each row. This works because the loop overwrites each index, so no
    // cell of an earlier row remains.
    std::vector<std::string> cells(pluginHeaders.size());
    for (const TableRow& row : fromPluginData) {
        for (std::size_t index = 0; index < pluginHeaders.size(); ++index)
            cells[index] = row->cellValue(pluginHeaders[index]);
        appendLine(text, cells);
    }
    return text;
}

std::string CSVReportService::addPlugins(const QuarnReportDataList& pluginsData)
{
    std::string text;
    for (const auto& plugin : pluginsData) {
        const std::string title = plugin->pluginTitle();
        text += title + "\n";
        if (const std::optional<std::string> description = plugin->pluginDescription())
            text += *description + "\n\n";
        // Here the location is written for each plugin, even with an empty path, while
        // generatePluginReport leaves it out in that case.
        text += "'" + title + "' located at:\n" + plugin->sourcePath() + "\n\n";
        const TableRenderable& table = plugin->pluginData();
        text += addTable(table.headers(), table.rows());
        text += "\n\n";
    }
    return text;
}

// Turns a std::exception from creating the folder into a ReportServiceError, so callers have one
// error type to handle. The original reason goes to the log and is not part of the thrown error.
std::filesystem::path CSVReportService::createPluginCSVReportFolder(const std::filesystem::path& outputDir) const
{
    const std::filesystem::path folder = outputDir / reportFolderPath();
    try {
        fileManagerService_.createFolder(folder);
        return folder;
    } catch (const std::exception& error) {
        QLogger::log(std::string("Failed to create CSV Report directory: ") + error.what(), QLogger::LogLevel::error);
        QLogger::log("CSVReportService: csvDir is nil", QLogger::LogLevel::error);
        throw ReportServiceError("CSVReportService", 404, "CSV Report directory not found.");
    }
}

// The three reports share this step, which passes the name through reportFileName; callers hand
// over the raw name.
std::filesystem::path CSVReportService::write(const std::string& fileName, const std::string& text,
                                              const std::filesystem::path& folder) const
{
    return fileWriteService_.writeFile(reportFileName(fileName), SupportedFileExtensions::csv, text, folder);
}

// The logo parameter is unnamed because CSV text cannot carry an image. A description that is
// present but empty still adds its two line feeds.
std::filesystem::path CSVReportService::generateCaseReport(const std::filesystem::path& to, const std::string& fileName,
                                                           const std::optional<std::filesystem::path>&,
                                                           const std::string& title,
                                                           const std::optional<std::string>& description,
                                                           const CaseInformation& caseInfo)
{
    std::string text = title + "\n\n";
    if (description)
        text += *description + "\n\n";
    text += addTable(caseInfo);
    return write(fileName, text, to);
}

// Either returns a path or throws; the empty optional is not used here.
std::optional<std::filesystem::path> CSVReportService::generatePluginReport(
    const std::filesystem::path& to, const std::string& fileName, const std::optional<std::filesystem::path>&,
    const CaseInformation& caseInfo, const QuarnReportDataType& pluginData)
{
    const std::filesystem::path folder = createPluginCSVReportFolder(to);

    std::string text = addCaseInfo("", caseInfo) + "\n\n";
    if (pluginData.showTimestampsTypes())
        text += "Timestamp Types\n\n" + addTable(timestampTypesLegend()) + "\n\n";
    const std::string title = pluginData.pluginTitle();
    const std::optional<std::string> description = pluginData.pluginDescription();
    const std::string sourcePath = pluginData.sourcePath();
    text += title + "\n";
    if (description)
        text += *description + "\n\n";
    // Keeps the title apart from the table in each case. Without a path, a description already
    // ends in a blank line ("T\nD\n\n"), so nothing is added; with neither, the title gets its own
    // gap ("T\n\n\n").
    if (!sourcePath.empty())
        text += "'" + title + "' located at:\n" + sourcePath + "\n\n";
    else if (!description)
        text += "\n\n";
    const TableRenderable& table = pluginData.pluginData();
    text += addTable(table.headers(), table.rows());

    return write(fileName, text, folder);
}

// The navigation sections and the logo are ignored, since the plugins follow one another in a
// single text in list order.
std::optional<std::filesystem::path> CSVReportService::generateGlobalReport(
    const std::filesystem::path& to, const std::string& fileName, const std::optional<std::filesystem::path>&,
    const std::string& documentTitle, const CaseInformation& caseInfo, const QuarnReportDataList& pluginsData,
    const HTMLNavSections&)
{
    const std::filesystem::path folder = createPluginCSVReportFolder(to);
    const std::string text = addCaseInfo(documentTitle, caseInfo) + "\n\n" + addPlugins(pluginsData);
    return write(fileName, text, folder);
}

} // namespace quarn
