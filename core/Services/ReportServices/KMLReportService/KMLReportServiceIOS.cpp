/*
 * Delivers a KML file for one plugin's table, either by finding one that was copied in earlier or
 * by building it from the rows. moveReports fills the report folder with ready-made files, and
 * from then on generatePluginReport only looks a file up there. While that folder does not exist,
 * the table is checked for coordinate columns, turned into a document of placemarks and written to
 * a second folder. The folder helpers log a failure and return nothing, which leaves the choice of
 * error to their caller. One counter of replaced characters runs through all the text helpers of a
 * document and ends in a single warning.
 */
#include "core/Services/ReportServices/KMLReportService/KMLReportServiceIOS.h"

#include "core/Extensions/ArrayExtensions.h"
#include "core/Extensions/DateExtensions.h"
#include "core/Extensions/StringExtensions.h"
#include "core/Services/ReportServices/MarkupEscaping.h"
#include "core/Services/ReportServices/TableProtocols.h"
#include "core/Utils/QLogger.h"
#include "core/Utils/Utils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>

namespace quarn {
namespace {

// Domain of the errors thrown here: moveReports pairs it with 404, generatePluginReport with 405.
constexpr std::string_view kmlDomain = "KMLReportService";

// What the coordinate columns' titles contain, once cleaned up, in order of preference.
const std::vector<std::string_view> latitudeTerms{"latitude", "lat"};
const std::vector<std::string_view> longitudeTerms{"longitude", "long", "lon", "lng"};

std::string describe(const std::exception& error) { return error.what(); }

// The placemark's description: a table of the row's non-empty cells, coordinates left out.
std::string formatDescription(const TableRowRenderable& row, const std::vector<std::string>& headers,
                              std::size_t latIndex, std::size_t lonIndex, std::size_t& replaced)
{
    // The table is HTML that generateKMLContent places inside a CDATA section. The XML parser
    // resolves no references there, so the escapes written below reach the viewer and are resolved
    // as HTML.
    std::string table =
        "<table border='1' cellpadding='5' cellspacing='0' style='border-collapse: collapse;'>\n";
    for (std::size_t index = 0; index < headers.size(); ++index) {
        if (index == latIndex || index == lonIndex)
            continue;
        const std::string cell = row.cellValue(headers[index]);
        if (cell.empty())
            continue;
        // A header is escaped again for each row that shows it, so an unusable character in a
        // header adds to `replaced` once per such row.
        table += "    <tr>\n        <td><strong>" + KMLReportServiceIOS::xmlEscaped(headers[index], replaced) +
                 "</strong></td>\n        <td>" + KMLReportServiceIOS::xmlEscaped(cell, replaced) + "</td>\n    </tr>\n";
    }
    table += "</table>";
    return table;
}

} // namespace

KMLReportServiceIOS::KMLReportServiceIOS(FileManagerService fileManagerService, FileWriteService fileWriteService)
    : fileManagerService_(std::move(fileManagerService)), fileWriteService_(std::move(fileWriteService))
{
}

// Creates the folder whose mere existence switches generatePluginReport to looking files up, so
// call it only when there are reports to put in it.
std::optional<std::filesystem::path> KMLReportServiceIOS::createPluginKMLReportFolder(
    const std::filesystem::path& outputDir) const
{
    const std::filesystem::path folder = outputDir / reportFolderPath();
    try {
        fileManagerService_.createFolder(folder);
        return folder;
    } catch (const std::exception& error) {
        logError("Failed to create KML Report directory: " + describe(error));
        return std::nullopt;
    }
}

// Only tests for the folder and never creates it. Nothing found is an ordinary outcome for
// generatePluginReport, although it is logged as an error.
std::optional<std::filesystem::path> KMLReportServiceIOS::getKMLReportFolder(const std::filesystem::path& outputDir) const
{
    const std::filesystem::path folder = outputDir / reportFolderPath();
    if (fileManagerService_.exists(folder))
        return folder;
    logError("Failed to locate KML Report directory.");
    return std::nullopt;
}

// Uses generatedReportFolderPath rather than reportFolderPath(), the folder that
// getKMLReportFolder takes as the sign of copied reports.
std::optional<std::filesystem::path> KMLReportServiceIOS::createGeneratedKMLReportFolder(
    const std::filesystem::path& outputDir) const
{
    const std::filesystem::path folder = outputDir / generatedReportFolderPath;
    try {
        fileManagerService_.createFolder(folder);
        return folder;
    } catch (const std::exception& error) {
        logError("Failed to create Mac KML Report directory: " + describe(error));
        return std::nullopt;
    }
}

// Copies the files, so those in `from` stay where they are. `fileExtension` is handed on to the
// directory listing to narrow it.
void KMLReportServiceIOS::moveReports(const std::filesystem::path& from, const std::filesystem::path& to,
                                      const std::optional<std::string>& fileExtension)
{
    const std::vector<std::filesystem::path> items = fileManagerService_.contentsOfDirectory(from, fileExtension);
    // Checked before the destination is created: an empty report folder would make each later
    // generatePluginReport call search it instead of generating a file.
    if (items.empty()) {
        logError("KMLReportService: KML reports not Found in ILEAPP KML-Reports");
        throw ReportServiceError(std::string(kmlDomain), 404, "KML reports not Found in ILEAPP KML-Reports");
    }
    const std::optional<std::filesystem::path> kmlDir = createPluginKMLReportFolder(to);
    if (!kmlDir) {
        logError("KMLReportService: kmlDir is nil");
        throw ReportServiceError(std::string(kmlDomain), 404, "KML Report directory not found.");
    }
    for (const std::filesystem::path& item : items) {
        const std::filesystem::path destination = *kmlDir / item.filename();
        // An existing file of the same name is removed first, so a repeated run replaces the
        // earlier copies. An exception in this loop reaches the caller and leaves the files copied
        // so far in place.
        if (fileManagerService_.exists(destination))
            fileManagerService_.removeItem(destination);
        fileManagerService_.copyItem(item, destination);
    }
}

// There is no KML form of the case information: nothing is written and the empty path tells the
// caller so.
std::filesystem::path KMLReportServiceIOS::generateCaseReport(const std::filesystem::path&, const std::string&,
                                                              const std::optional<std::filesystem::path>&,
                                                              const std::string&, const std::optional<std::string>&,
                                                              const CaseInformation&)
{
    return {};
}

std::optional<std::filesystem::path> KMLReportServiceIOS::generateGlobalReport(
    const std::filesystem::path&, const std::string&, const std::optional<std::filesystem::path>&,
    const std::string&, const CaseInformation&, const QuarnReportDataList&, const HTMLNavSections&)
{
    return std::nullopt;
}

std::optional<std::filesystem::path> KMLReportServiceIOS::generatePluginReport(
    const std::filesystem::path& to, const std::string& fileName, const std::optional<std::filesystem::path>&,
    const CaseInformation&, const QuarnReportDataType& pluginData)
{
    // Copied reports take precedence for the whole output folder, not file by file. Once the
    // folder exists, a plugin without a file in it gets the 405 error below, even if its table has
    // coordinates.
    if (const std::optional<std::filesystem::path> copiedReports = getKMLReportFolder(to)) {
        try {
            return fileManagerService_.fileURL(fileName, *copiedReports, rawValue(SupportedFileExtensions::kml));
        } catch (const std::exception&) {
            throw ReportServiceError(std::string(kmlDomain), 405, "KML file for " + fileName + " not found.");
        }
    }
    // Tested before the folder is created, so an unsuitable table leaves no empty folder behind.
    // It also ensures that generateKMLContent finds both columns and does not return an empty
    // text.
    if (!isSuitableForKMLReport(pluginData)) {
        logError("KMLReportService: Data is not suitable for KML report generation (missing latitude/longitude "
                 "columns)");
        throw ReportServiceError(std::string(kmlDomain), 405,
                                 "Data is not suitable for KML report generation. Required columns: Latitude and "
                                 "Longitude.");
    }
    const std::optional<std::filesystem::path> folder = createGeneratedKMLReportFolder(to);
    if (!folder) {
        logError("KMLReportService: Failed to create Mac KML Report directory");
        throw ReportServiceError(std::string(kmlDomain), 405, "Failed to create Mac KML Report directory.");
    }
    // The content is generated inside the try as well, so a failure while reading the table is
    // reported as the same 405 error as a failed write.
    try {
        return fileWriteService_.writeFile(reportFileName(fileName), SupportedFileExtensions::kml,
                                           generateKMLContent(pluginData), *folder);
    } catch (const std::exception& error) {
        logError("KMLReportService: Failed to write KML file: " + describe(error));
        throw ReportServiceError(std::string(kmlDomain), 405, "Failed to generate KML report: " + describe(error));
    }
}

// Column order decides before term order: the first header containing any of the terms wins. With
// headers "Lat", "Latitude" and terms "latitude", "lat", index 0 is returned, because "lat"
// matches there before the second header is looked at. Both sides are cleaned the same way before
// they are compared.
std::optional<std::size_t> KMLReportServiceIOS::findColumnIndex(const std::vector<std::string>& headers,
                                                                const std::vector<std::string_view>& searchTerms)
{
    for (std::size_t index = 0; index < headers.size(); ++index) {
        const std::string header = cleanLowercased(headers[index]);
        for (const std::string_view term : searchTerms) {
            if (header.find(cleanLowercased(term)) != std::string::npos)
                return index;
        }
    }
    return std::nullopt;
}

// Looks at the headers only. A table with both columns but no usable coordinate in its rows
// passes, and gives a document without placemarks.
bool KMLReportServiceIOS::isSuitableForKMLReport(const QuarnReportDataType& pluginData)
{
    const std::vector<std::string>& headers = pluginData.pluginData().headers();
    return findColumnIndex(headers, latitudeTerms) && findColumnIndex(headers, longitudeTerms);
}

// Prefers a file name column, else takes the first column that is not a coordinate. With headers
// "Latitude", "Longitude", "Address" that is index 2; with the coordinates alone there is none,
// and the placemarks fall back to a fixed name.
std::optional<std::size_t> KMLReportServiceIOS::findNameColumnIndex(const std::vector<std::string>& headers,
                                                                    std::size_t latIndex, std::size_t lonIndex)
{
    if (const std::optional<std::size_t> fileName = findColumnIndex(headers, {"filename"}))
        return fileName;
    for (std::size_t index = 0; index < headers.size(); ++index) {
        if (index != latIndex && index != lonIndex)
            return index;
    }
    return std::nullopt;
}

std::string KMLReportServiceIOS::generateKMLContent(const QuarnReportDataType& pluginData)
{
    const TableRenderable& table = pluginData.pluginData();
    const std::vector<std::string>& headers = table.headers();
    const std::optional<std::size_t> latIndex = findColumnIndex(headers, latitudeTerms);
    const std::optional<std::size_t> lonIndex = findColumnIndex(headers, longitudeTerms);
    if (!latIndex || !lonIndex)
        return {};

    const std::optional<std::size_t> nameIndex = findNameColumnIndex(headers, *latIndex, *lonIndex);
    // Only the first date column is used; a row whose cell there is empty or cannot be parsed
    // still gets its placemark, without a time.
    std::optional<std::string> timeHeader;
    if (const std::vector<std::string> dates = dateColumns(headers); !dates.empty())
        timeHeader = dates.front();

    // Counts replacements as they are written, not distinct characters of the table: a cell used
    // both as name and in the description counts twice.
    std::size_t replaced = 0;
    std::vector<std::string> lines{
        R"(<?xml version="1.0" encoding="UTF-8"?>)",
        R"(<kml xmlns="http://www.opengis.net/kml/2.2">)",
        "<Document>",
        "    <name>" + xmlText(pluginData.pluginTitle(), replaced) + "</name>",
    };
    if (const std::optional<std::string> description = pluginData.pluginDescription(); description && !description->empty())
        lines.push_back("        <description>" + xmlText(*description, replaced) + "</description>");

    for (const TableRow& row : table.rows()) {
        const std::optional<double> latitude = parseCoordinate(row->cellValue(headers[*latIndex]));
        const std::optional<double> longitude = parseCoordinate(row->cellValue(headers[*lonIndex]));
        // A row is left out unless both values are numbers within range; the limits themselves, 90
        // and 180, are accepted. This also keeps the values within what coordinateText has room
        // for.
        if (!latitude || !longitude || std::fabs(*latitude) > 90 || std::fabs(*longitude) > 180)
            continue;

        std::string name = nameIndex ? row->cellValue(headers[*nameIndex]) : std::string();
        if (name.empty())
            name = "Location";

        lines.push_back("        <Placemark>");
        lines.push_back("            <name>" + xmlText(name, replaced) + "</name>");
        lines.push_back("            <description><![CDATA[" + formatDescription(*row, headers, *latIndex, *lonIndex, replaced) +
                        "]]></description>");
        if (timeHeader) {
            const std::string timeText = row->cellValue(*timeHeader);
            if (!timeText.empty()) {
                if (const std::optional<Date> time = Utils::parseDate(timeText))
                    lines.push_back("            <TimeStamp><when>" + timestampText(*time) + "</when></TimeStamp>");
            }
        }
        lines.push_back("            <Point>");
        // KML wants longitude before latitude, the reverse of the usual spoken order, then the
        // altitude, here 0.
        lines.push_back("                <coordinates>" + coordinateText(*longitude) + "," + coordinateText(*latitude) +
                        ",0</coordinates>");
        lines.push_back("            </Point>");
        lines.push_back("        </Placemark>");
    }
    lines.push_back("    </Document>");
    lines.push_back("</kml>");
    if (replaced > 0)
        QLogger::log("KMLReportService: " + std::to_string(replaced) +
                         " characters that XML cannot hold were replaced with U+FFFD",
                     QLogger::LogLevel::warning);

    // Line breaks go between the lines only, so the document does not end with one.
    std::string document;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (index > 0)
            document += '\n';
        document += lines[index];
    }
    return document;
}

// Writes the shortest digits that read back as the same double, independent of the locale. 12
// gives "12" and then "12.0"; 0.00005 is below the limit and gives "5e-05". Zero is kept out of
// the exponent form, which would make it "0e+00". The buffer suits coordinates; a huge value in
// fixed form would need more than 64 characters.
std::string KMLReportServiceIOS::coordinateText(double value)
{
    const bool exponent = value != 0 && std::fabs(value) < 0.0001;
    char buffer[64];
    const std::to_chars_result result = std::to_chars(
        buffer, buffer + sizeof buffer, value, exponent ? std::chars_format::scientific : std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    if (!exponent && text.find('.') == std::string::npos)
        text += ".0";
    return text;
}

// The whole trimmed text must be one number: "12.5" is accepted, while "12.5N", "48,85" and an
// empty cell give nothing.
std::optional<double> KMLReportServiceIOS::parseCoordinate(std::string_view text)
{
    const std::string number = trimmed(text);
    std::string_view digits = number;
    // A leading "+" is allowed, as a sign of its own.
    if (digits.starts_with('+')) {
        // std::from_chars does not accept a leading "+", so it is removed here. The check after it
        // refuses "+-5", which would otherwise be read as -5.
        digits.remove_prefix(1);
        if (digits.starts_with('+') || digits.starts_with('-'))
            return std::nullopt;
    }
    double value = 0;
    const std::from_chars_result result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The end pointer test refuses trailing text, and the finiteness test refuses "inf" and "nan",
    // which std::from_chars reads as numbers.
    if (result.ec != std::errc() || result.ptr != digits.data() + digits.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The format carries no zone, so the appended "Z" is true only because the time is formatted in
// UTC; the two must change together.
std::string KMLReportServiceIOS::timestampText(Date date)
{
    return formatted(date, DateFormat::iso8601WithMillisNoZone, TimeZone::utc()) + "Z";
}

// Characters XML cannot hold are replaced and counted first, then the markup is escaped.
std::string KMLReportServiceIOS::xmlEscaped(std::string_view text, std::size_t& replaced)
{
    return markupEscaped(xmlCharacters(text, replaced), "&apos;");
}

// For element text outside CDATA. An XML parser turns a bare carriage return into a line feed, so
// it is written as a reference to survive reading. This follows the escaping, which would
// otherwise escape the reference's own "&".
std::string KMLReportServiceIOS::xmlText(std::string_view text, std::size_t& replaced)
{
    std::string result;
    for (const char c : xmlEscaped(text, replaced)) {
        if (c == '\r')
            result += "&#13;";
        else
            result += c;
    }
    return result;
}

} // namespace quarn
