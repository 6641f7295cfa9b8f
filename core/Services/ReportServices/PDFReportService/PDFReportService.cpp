/*
 * Builds the case, plugin and global reports by filling one pdf::Document in memory and then
 * writing it to disk. Each generate method starts a fresh document, then adds the metadata, page
 * numbers and optional logo, the case information and, except in the case report, the plugin
 * sections. The add helpers append to the shared document_, so the order of calls is the order on
 * the pages. The case report goes straight into the given folder, the other two into a report
 * folder made first. The global report is first written to a temporary file, from which an
 * external tool produces the final one.
 */
#include "core/Services/ReportServices/PDFReportService/PDFReportService.h"

#include "core/Services/ReportServices/PDFReportService/PDFReportTables.h"
#include "core/Utils/AtomicFileWriter.h"
#include "core/Utils/Bundle.h"
#include "core/Utils/ChildProcess.h"
#include "core/Utils/LocalizedDescription.h"
#include "core/Utils/QLogger.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace quarn {

namespace {

// Domain of the ReportServiceErrors thrown here: code 404 for a report folder that could not be
// made, and the tool's exit status when it fails.
constexpr std::string_view writerDomain = "PDFReportService";
constexpr std::string_view author = "QUARN VESK";
constexpr std::string_view subject = "Plugin Report";

const PDFTableHeaders fieldsAndDetails{"Fields", "Details"};
const PDFTableHeaders recordsAndDetails{"Record No.", "Details"};

// Printed in this order as a label and value table, only in a plugin report whose plugin asks for
// the timestamp types.
const CaseInformation timestampLegend{{"CC", "Content Creation"}, {"FC", "FS Creation"},
                                      {"CM", "Content Modification"}, {"FS", "FS Change"},
                                      {"DA", "Date Added"}, {"LU", "Last Used"}};

// The values are matched to PDFReportTheme's fields by position alone. Swapping two neighbouring
// fields of one type there, such as headerColor and headerBackground, would still compile and
// quietly change the look.
PDFReportTheme writerTheme()
{
    using pdf::Color;
    using pdf::Font;
    return {Font::boldSystem(22), Color::black(),    Font::system(12), Color::darkGray(),
            Font::boldSystem(12), Color::white(),    Color::darkGray(), Font::system(11),
            Color::black(),       pdf::CellStyle{Color::clear(), Color::black(), {}, Font::system(12)}};
}

// An empty file of a name no report can have (hidden, with a random part) in
// `folder`, made exclusively, so it never takes the place of another file. The
// report's name in it is cut short where the whole would pass the folder's
// limit on a name's length.
fs::path createUniqueTemporaryFile(const fs::path& folder, const std::string& reportName)
{
    constexpr std::string_view prefix = ".temp", suffix = "-XXXXXX.pdf";
    const std::size_t limit = longestFileName(folder);
    // The fixed parts take 5 + 11 = 16 bytes, so a limit of 255 leaves 239 for the report's name.
    // The comparison comes first because the sizes are unsigned: a limit below 16 would otherwise
    // wrap round to a huge number.
    const std::size_t room = limit > prefix.size() + suffix.size() ? limit - prefix.size() - suffix.size() : 0;
    std::string pattern = (folder / (std::string(prefix) + utf8Prefix(reportName, room) + std::string(suffix))).string();
    // mkstemps overwrites the six X's in the pattern itself, so the pattern then holds the real
    // name. The 4 is the length of ".pdf", which stays behind the random part; another extension
    // needs another number here.
    const int descriptor = mkstemps(pattern.data(), 4);
    if (descriptor < 0)
        throw std::system_error(errno, std::generic_category(), "Cannot create a temporary file in " + folder.string());
    // Only the name is used from here on, since the document is later written by path. The empty
    // file stays behind and keeps the name taken until then.
    close(descriptor);
    return pattern;
}

} // namespace

std::string PDFReportService::tocsmithResourceName(MacArchitecture architecture)
{
    return architecture == MacArchitecture::appleSilicon ? "tocsmith_arm64" : "tocsmith_x86_64";
}

std::optional<fs::path> PDFReportService::bundledTocsmith()
{
    return Bundle::module().pathForResource(tocsmithResourceName(currentMacArchitecture()));
}

PDFReportService::PDFReportService(FileManagerService fileManagerService, ToolLocator tocsmith)
    : fileManagerService_(std::move(fileManagerService))
    , tocsmith_(std::move(tocsmith))
    , theme_(writerTheme())
{
    // The public add methods may be called before any report is generated, and they use document_
    // without a check, so it must never be null.
    newDocument();
}

// Drops everything added so far, so that a report carries nothing over from the one before. The
// benchmark builds its own documents with the same page and insets; a change here has to be made
// there too if its times are to stand for the writer's.
void PDFReportService::newDocument()
{
    document_ = std::make_unique<pdf::Document>(pdf::PageFormat::a4(), pdf::EdgeInsets{0, 32, 24, 32});
}

// A failure of any kind is logged and becomes an empty result, so no exception from the folder's
// creation leaves this method; reportFolderOrThrow turns the empty result into the error callers
// see.
std::optional<fs::path> PDFReportService::createPluginPDFReportFolder(const fs::path& outputDir) const
{
    const fs::path folder = outputDir / reportFolderPath();
    try {
        fileManagerService_.createFolder(folder);
    } catch (...) {
        logError("Failed to create PDF Report directory: " + localizedDescription(std::current_exception()));
        return std::nullopt;
    }
    return folder;
}

// The generate methods call this before newDocument, so when the folder cannot be made the current
// document is still the previous one, untouched.
fs::path PDFReportService::reportFolderOrThrow(const fs::path& outputDir) const
{
    if (auto folder = createPluginPDFReportFolder(outputDir))
        return *folder;
    logError("PDFReportService: pdfDir is nil");
    throw ReportServiceError(std::string(writerDomain), 404, "PDF Report directory not found.");
}

void PDFReportService::addSpace(double points)
{
    document_->addSpace(pdf::Container::contentLeft, points);
}

// The common start of the three reports. It has to come right after newDocument, because the logo
// goes into the content flow and must stand above the title. The parameters author and subject
// hide the constants of the same names, which the callers pass in.
void PDFReportService::addCommonContent(const std::string& title, const std::string& author,
                                        const std::string& subject, const std::optional<fs::path>& logoURL)
{
    addMetadata(title, author, subject, {"plugin", "report", "pdf"});
    document_->add(pdf::Container::headerLeft, theme_.header(" "));
    document_->pageNumbering = pdf::PageNumbering{pdf::Container::footerCenter};
    if (!logoURL)
        return;
    // Only an image error is absorbed: a logo that cannot be read costs the report its picture and
    // nothing else. Any other exception ends the report.
    try {
        addImage(pdf::Image::load(*logoURL), pdf::Container::contentLeft, std::nullopt, pdf::Size{100, 100},
                 pdf::ImageSizeFit::height);
    } catch (const pdf::ImageError& error) {
        logError("PDFReportService: the logo is left out, it cannot be read: " + std::string(error.what()));
    }
}

void PDFReportService::addCaseInfo(const std::string& documentTitle, const CaseInformation& caseInfo)
{
    addTitle(documentTitle, pdf::Container::contentLeft);
    addSpace(5);
    document_->addLine(pdf::Container::contentLeft, pdf::LineStyle::full(pdf::Color::black(), 1.0));
    addSpace(20);
    addTitle("Case Information", pdf::Container::contentLeft);
    addSpace(10);
    addTable(fieldsAndDetails, caseInfo);
}

// The table name ends up in the second column's title: the global report passes the plugin's
// title, say "Notes", and gets "Details (Notes)", while the plugin report passes none and keeps
// "Details".
void PDFReportService::addPluginSection(const QuarnReportDataType& plugin, const std::optional<std::string>& tableName,
                                        bool listedInContents)
{
    document_->createNewPage();
    const std::string title = plugin.pluginTitle();
    // The mark is set after the page break and before the title, so that both stand together at
    // the start of the section's page.
    if (listedInContents)
        document_->markSection(title);
    addTitle(title, pdf::Container::contentLeft);
    addSpace(5);
    if (const auto description = plugin.pluginDescription()) {
        addDescription(*description, pdf::Container::contentLeft);
        addSpace(5);
    }
    // An empty path leaves out the source line, but the space before the table is added either
    // way.
    if (const std::string source = plugin.sourcePath(); !source.empty())
        addPluginSource({title, source}, pdf::Container::contentLeft);
    addSpace(20);
    const TableRenderable& table = plugin.pluginData();
    addTable(tableName, recordsAndDetails, table.headers(), table.rows());
}

// Sections follow the order of the list, and so do their marks. Each entry is dereferenced
// unchecked, so the list must hold no null pointers; an empty list leaves only the case
// information.
void PDFReportService::addPlugins(const QuarnReportDataList& plugins)
{
    for (const auto& plugin : plugins)
        addPluginSection(*plugin, plugin->pluginTitle(), true);
}

// Makes no folder of its own, unlike the other two reports, and a failure to write passes straight
// to the caller.
fs::path PDFReportService::generateCaseReport(const fs::path& to, const std::string& fileName,
                                              const std::optional<fs::path>& logoURL, const std::string& title,
                                              const std::optional<std::string>&, const CaseInformation& caseInfo)
{
    newDocument();
    addCommonContent("Case Information Report", std::string(author), std::string(subject), logoURL);
    addSpace(10);
    addCaseInfo(title, caseInfo);
    const fs::path file = to / (reportFileName(fileName) + ".pdf");
    document_->write(file);
    return file;
}

// A missing folder or a failed write is reported by an exception, never by an empty result. The
// plugin's title appears twice: above the case information and again at the head of its section,
// which starts a new page.
std::optional<fs::path> PDFReportService::generatePluginReport(const fs::path& to, const std::string& fileName,
                                                               const std::optional<fs::path>& logoURL,
                                                               const CaseInformation& caseInfo,
                                                               const QuarnReportDataType& pluginData)
{
    const fs::path folder = reportFolderOrThrow(to);
    newDocument();
    addCommonContent("Plugin Report", std::string(author), std::string(subject), logoURL);
    addSpace(10);
    addCaseInfo(pluginData.pluginTitle(), caseInfo);
    if (pluginData.showTimestampsTypes()) {
        addSpace(20);
        addTitle("Timestamp Types", pdf::Container::contentLeft);
        addSpace(10);
        addTable(fieldsAndDetails, timestampLegend);
    }
    addPluginSection(pluginData, std::nullopt, false);
    const fs::path file = folder / (reportFileName(fileName) + ".pdf");
    document_->write(file);
    return file;
}

std::optional<fs::path> PDFReportService::generateGlobalReport(const fs::path& to, const std::string& fileName,
                                                               const std::optional<fs::path>& logoURL,
                                                               const std::string& documentTitle,
                                                               const CaseInformation& caseInfo,
                                                               const QuarnReportDataList& pluginsData,
                                                               const HTMLNavSections&)
{
    const fs::path folder = reportFolderOrThrow(to);
    newDocument();
    addCommonContent("Global Report", std::string(author), std::string(subject), logoURL);
    addSpace(10);
    addCaseInfo(documentTitle, caseInfo);
    addPlugins(pluginsData);

    const std::string name = reportFileName(fileName);
    const fs::path file = folder / (name + ".pdf");
    const fs::path temporary = createUniqueTemporaryFile(folder, name);
    // Asked before the tool runs, since afterwards a file at this path could be the tool's own. If
    // the first report ever made here fails, the answer is false and any leftover is removed; if
    // an earlier report was there, the clean-up leaves the path alone.
    const bool reportExisted = fileManagerService_.exists(file);
    std::string toolOutput;
    try {
        document_->write(temporary);
        toolOutput = addTableOfContents(temporary, file);
    } catch (...) {
        // Neither the temporary file nor whatever a failed tool left at the
        // report's place is kept as if it were the report.
        std::error_code ignored;
        // The overload with an error code does not throw, so a failed removal cannot take the
        // place of the exception that is passed on below.
        fs::remove(temporary, ignored);
        if (!reportExisted)
            fs::remove(file, ignored);
        throw;
    }
    QLogger::log("\nPDF Table of Contents Logs:\n" + toolOutput, QLogger::LogLevel::info);
    // The report is finished at this point, so a temporary file that cannot be removed must not
    // turn success into a failure.
    try {
        fileManagerService_.removeItem(temporary);
    } catch (...) {
    }
    return file;
}

// Waits until the tool has ended. A tool that is not found gives a std::system_error and a
// non-zero exit a ReportServiceError; both run through the clean-up in generateGlobalReport.
std::string PDFReportService::addTableOfContents(const fs::path& input, const fs::path& output) const
{
    QLogger::log("addTableOfContents(to:saveTo:)", QLogger::LogLevel::info);
    const auto tool = tocsmith_();
    if (!tool)
        throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory),
                                "The table-of-contents tool tocsmith is not in the core's resources");

    // Both streams into one text, in the order they arrive; read while the tool
    // runs, so a talkative tool never stalls on a full pipe.
    std::mutex mutex;
    std::string printed;
    // Used for both streams; the lock keeps the text whole should the two be delivered from
    // different threads.
    const auto collect = [&](std::string_view bytes) {
        const std::lock_guard lock(mutex);
        printed += bytes;
    };
    ChildProcess process;
    process.launch({tool->string(), {"-i", input.string(), "-o", output.string(), "-v"}, std::nullopt, {}, false});
    const int status = process.collectUntilExit(collect, collect, false).exitStatus;
    // The error carries only the exit status; what the tool printed is returned, and so logged,
    // only on success.
    if (status != 0)
        throw ReportServiceError(std::string(writerDomain), status,
                                 "PDFReportService --> Process exited with code " + std::to_string(status));
    return printed;
}

// Assigns the whole record, so a later call replaces all four values, the keywords included,
// rather than adding to them.
void PDFReportService::addMetadata(const std::string& title, const std::string& author, const std::string& subject,
                                   const std::vector<std::string>& keywords)
{
    document_->info = {title, author, subject, keywords};
}

void PDFReportService::addTitle(const std::string& text, pdf::Container container)
{
    document_->add(container, theme_.title(text));
}

void PDFReportService::addDescription(const std::string& text, pdf::Container container)
{
    document_->add(container, theme_.description(text));
}

void PDFReportService::addHeader(const std::string& text, pdf::Container container)
{
    document_->add(container, theme_.header(text));
}

void PDFReportService::addParagraph(const std::string& text, pdf::Container container)
{
    document_->add(container, theme_.row(text));
}

// Styled exactly like addParagraph; only the container the caller passes makes the text a footer.
void PDFReportService::addFooter(const std::string& text, pdf::Container container)
{
    document_->add(container, theme_.row(text));
}

void PDFReportService::addPluginSource(const std::pair<std::string, std::string>& source, pdf::Container container)
{
    document_->add(container, theme_.pluginSource(source.first, source.second));
}

void PDFReportService::addImage(const pdf::Image& image, pdf::Container container,
                                const std::optional<std::string>& caption, const std::optional<pdf::Size>& size,
                                pdf::ImageSizeFit sizeFit)
{
    document_->addImage(container, {image, caption, size, sizeFit, 0.85, 8, true});
}

void PDFReportService::addTable(const PDFTableHeaders& headers, const CaseInformation& fromTuples)
{
    document_->addTable(pdf::Container::contentLeft, pdfReportTables::labelValueTable(headers, fromTuples));
}

// The rows are read on the caller's thread: the writer's reports already run
// off the main thread, and the pages are laid out when the document is written.
void PDFReportService::addTable(const std::optional<std::string>& pluginName, const PDFTableHeaders& pdfHeaders,
                                const std::vector<std::string>& pluginHeaders, const TableRows& fromPluginData)
{
    // One text for each row in the rows' own order, which matters because pluginDataTable numbers
    // them by position.
    std::vector<pdf::StyledText> details;
    details.reserve(fromPluginData.size());
    for (const auto& row : fromPluginData)
        details.push_back(pdfReportTables::attributedDetails(pluginHeaders, row->data()));
    document_->addTable(pdf::Container::contentLeft,
                        pdfReportTables::pluginDataTable(pluginName, pdfHeaders, std::move(details)));
}

} // namespace quarn
