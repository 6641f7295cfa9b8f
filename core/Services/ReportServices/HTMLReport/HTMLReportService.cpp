#include "core/Services/ReportServices/HTMLReport/HTMLReportService.h"

#include "core/Extensions/StringExtensions.h"
#include "core/Models/Plugin.h"
#include "core/Models/ResultTable.h"
#include "core/Services/ReportServices/HTMLReport/HTMLBuilder.h"
#include "core/Utils/AtomicFileWriter.h"
#include "core/Utils/Bundle.h"
#include "core/Utils/Digest.h"
#include "core/Utils/QLogger.h"

#include <exception>
#include <memory>
#include <set>
#include <system_error>

namespace quarn {
namespace {

constexpr std::string_view domain = "HTMLReportService";

std::optional<std::string> logoPath(const std::optional<std::filesystem::path>& logoURL)
{
    if (!logoURL)
        return std::nullopt;
    return logoURL->string();
}

// The page name of `name` followed by `suffix`. With `longest`, one whose file
// name would pass that many bytes is cut short between characters and ends with
// a digest of the whole name before the suffix, so that names alike up to the
// cut still make pages of their own.
std::string fittedPageName(std::string_view name, const std::string& suffix, std::optional<std::size_t> longest)
{
    std::string whole = reportFileName(name) + suffix;
    if (!longest || HTMLBuilder::pluginPageFileName(whole).size() <= *longest)
        return whole;
    constexpr std::size_t digestDigits = 16;
    const std::string ending = " " + sha256Hex(name).substr(0, digestDigits) + suffix;
    const std::size_t room = HTMLBuilder::pluginPageFileName(ending).size();
    return utf8Prefix(reportFileName(name), *longest > room ? *longest - room : 0) + ending;
}

// The pages of one report, compared as a case-insensitive file system (the
// Mac's, exFAT) compares their file names, whatever the disk: there "Calls.html"
// and "calls.html" are one file, and writing the one replaces the other.
class PageNames {
public:
    void add(std::string_view page) { files_.insert(key(page)); }
    bool contains(std::string_view page) const { return files_.contains(key(page)); }

private:
    static std::string key(std::string_view page) { return caselessForm(HTMLBuilder::pluginPageFileName(page)); }

    std::set<std::string> files_;
};

// `name` when no page of `taken` has it, else the first "<name> N"
// (N = 2, 3, ...) that none has; fitted within `longest` when given.
std::string firstFreePageName(std::string_view name, const PageNames& taken,
                              std::optional<std::size_t> longest = std::nullopt)
{
    for (int number = 1;; ++number) {
        const std::string suffix = number == 1 ? std::string() : " " + std::to_string(number);
        std::string candidate = fittedPageName(name, suffix, longest);
        if (!taken.contains(candidate))
            return candidate;
    }
}

} // namespace

HTMLReportService::HTMLReportService(FileWriteService fileWriteService, FileManagerService fileManagerService,
                                     std::optional<std::filesystem::path> stylesSource)
    : fileWriteService_(std::move(fileWriteService))
    , fileManagerService_(std::move(fileManagerService))
    , stylesSource_(std::move(stylesSource))
{
}

std::optional<std::filesystem::path> HTMLReportService::bundledStyles()
{
    return Bundle::main().pathForResource("_elements");
}

std::filesystem::path HTMLReportService::createPluginHTMLReportFolder(const std::filesystem::path& outputDir) const
{
    const std::filesystem::path folder = outputDir / reportFolderPath();
    try {
        fileManagerService_.createFolder(folder);
        return folder;
    } catch (const std::exception& error) {
        logError(std::string("Failed to create Report directory: ") + error.what());
        logError("HTMLReportService: htmlDir is nil");
        throw ReportServiceError(std::string(domain), 404, "HTML Report directory not found.");
    }
}

std::filesystem::path HTMLReportService::stylesDir(const std::filesystem::path& outputDir) const
{
    const auto fail = [](const std::string& reason) {
        logError(reason);
        logError("HTMLReportService: stylesDir is nil");
        return ReportServiceError(std::string(domain), 405, "Styles directory not found.");
    };
    if (!stylesSource_ || !fileManagerService_.exists(*stylesSource_))
        throw fail("_elements does not exist in bundle resources");
    const std::filesystem::path temporaryFolder = outputDir / ".temp";
    try {
        fileManagerService_.createFolder(temporaryFolder);
    } catch (const std::exception& error) {
        throw fail(std::string("Failed to create .temp directory: ") + error.what());
    }
    // An existing styles folder is reused as it is. A new one is copied under a
    // temporary name and renamed into place only when whole, so a failed copy
    // leaves nothing that a later report would take for the styles.
    const std::filesystem::path destination = temporaryFolder / "_elements";
    if (fileManagerService_.exists(destination))
        return destination;
    const std::filesystem::path copy = temporarySiblingPath(destination);
    const auto removeCopy = [&] {
        std::error_code error;
        std::filesystem::remove_all(copy, error);
        if (error)
            logError("Failed to remove " + copy.string() + ": " + error.message());
    };
    try {
        fileManagerService_.copyItem(*stylesSource_, copy);
    } catch (const std::exception& error) {
        removeCopy();
        throw fail(std::string("Failed to copy _elements: ") + error.what());
    }
    std::error_code renameError;
    std::filesystem::rename(copy, destination, renameError);
    if (renameError) {
        // Another report may have put its styles there meanwhile: those serve.
        removeCopy();
        if (!fileManagerService_.exists(destination))
            throw fail("Failed to copy _elements: " + renameError.message());
    }
    return destination;
}

std::string HTMLReportService::caseInformationContent(const CaseInformation& caseInfo)
{
    std::string content = HTMLBuilder::buildTwoCoulumnTable("Case Information", caseInfo);
    content += HTMLBuilder::lineBreak;
    if (showTimestampsTypes_) {
        showTimestampsTypes_ = false;
        content += HTMLBuilder::buildTwoCoulumnTable("Timestamps Types", timestampTypesLegend());
        content += HTMLBuilder::lineBreak;
    }
    return content;
}

std::filesystem::path HTMLReportService::writePage(const std::string& fileName, const std::string& page,
                                                   const std::filesystem::path& folder) const
{
    return fileWriteService_.writeFile(reportFileName(fileName), SupportedFileExtensions::html, page, folder);
}

std::filesystem::path HTMLReportService::generateCaseReport(const std::filesystem::path& to,
                                                            const std::string& fileName,
                                                            const std::optional<std::filesystem::path>& logoURL,
                                                            const std::string& title,
                                                            const std::optional<std::string>& description,
                                                            const CaseInformation& caseInfo)
{
    stylesDir(to);
    const std::string body = HTMLBuilder::buildBody(logoPath(logoURL), title, description.value_or(""),
                                                    caseInformationContent(caseInfo), stylesPrefix);
    return writePage(fileName, HTMLBuilder::buildHTMLPage(fileName, stylesPrefix, body), to);
}

std::optional<std::filesystem::path> HTMLReportService::generatePluginReport(
    const std::filesystem::path& to, const std::string& fileName, const std::optional<std::filesystem::path>& logoURL,
    const CaseInformation& caseInfo, const QuarnReportDataType& pluginData)
{
    const std::filesystem::path reportFolder = createPluginHTMLReportFolder(to);
    stylesDir(reportFolder);

    const std::string title = pluginData.pluginTitle();
    const std::optional<std::string> description = pluginData.pluginDescription();
    const std::string body = HTMLBuilder::buildPluginReportBody(
        logoPath(logoURL), title, description.value_or(""), pluginData.sourcePath(),
        HTMLBuilder::buildTable(pluginData.pluginData()), stylesPrefix);
    const std::filesystem::path page = writePage(fileName, HTMLBuilder::buildHTMLPage(title, stylesPrefix, body),
                                                 reportFolder);
    if (caseInfo.empty())
        return page;

    // A one-plugin global report around the page. Its sidebar entry opens the page
    // named by the entry, so the entry carries the name the page was written under.
    Plugin plugin(UUID(), fileName, description, {}, std::nullopt, std::nullopt, 0, false, "", std::nullopt,
                  std::make_shared<ResultTable>(UUID(), "", std::nullopt, std::vector<std::string>{}, TableRows{},
                                                false, std::set<std::string>{}, nullptr, 0),
                  false);
    const auto group = std::make_shared<PluginGroup>(UUID(), title, std::vector<Plugin>{plugin}, std::nullopt);
    showTimestampsTypes_ = pluginData.showTimestampsTypes();
    const std::string reportTitle = title + " Report";
    return writeGlobalReport(to, reportTitle, FrameFileName::cutToFit, logoURL, reportTitle, caseInfo, {group});
}

std::optional<std::filesystem::path> HTMLReportService::generateGlobalReport(
    const std::filesystem::path& to, const std::string& fileName, const std::optional<std::filesystem::path>& logoURL,
    const std::string& documentTitle, const CaseInformation& caseInfo, const QuarnReportDataList&,
    const HTMLNavSections& sections)
{
    return writeGlobalReport(to, fileName, FrameFileName::asGiven, logoURL, documentTitle, caseInfo, sections);
}

std::filesystem::path HTMLReportService::writeGlobalReport(const std::filesystem::path& to,
                                                           const std::string& fileName, FrameFileName frameFileName,
                                                           const std::optional<std::filesystem::path>& logoURL,
                                                           const std::string& documentTitle,
                                                           const CaseInformation& caseInfo,
                                                           const HTMLNavSections& sections)
{
    const std::filesystem::path reportFolder = createPluginHTMLReportFolder(to);
    stylesDir(reportFolder);

    // No page of the report may replace another that it writes or links to:
    // the frame page moves off the names of the sidebar's pages, then the case
    // information page off those and the frame page's.
    PageNames taken;
    for (const auto& section : sections) {
        for (const auto& item : section->items())
            taken.add(item->name());
    }
    const std::string framePage =
        firstFreePageName(fileName, taken,
                          frameFileName == FrameFileName::cutToFit ? std::optional(longestFileName(reportFolder))
                                                                   : std::nullopt);
    taken.add(framePage);
    const std::string homePage = firstFreePageName("Home", taken);

    const std::string homeBody =
        HTMLBuilder::buildBody(logoPath(logoURL), documentTitle, "", caseInformationContent(caseInfo), stylesPrefix);
    writePage(homePage, HTMLBuilder::buildHTMLPage("Home", stylesPrefix, homeBody), reportFolder);

    const std::string frameBody = HTMLBuilder::buildGlobalReportBody(sections, logoPath(logoURL), stylesPrefix,
                                                                     HTMLBuilder::pluginPageFileName(homePage));
    return writePage(framePage, HTMLBuilder::buildHTMLPage(documentTitle, stylesPrefix, frameBody), reportFolder);
}

} // namespace quarn
