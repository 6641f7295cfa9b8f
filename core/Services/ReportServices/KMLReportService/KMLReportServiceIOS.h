#pragma once

#include "core/Models/Date.h"
#include "core/Services/FileManagerService.h"
#include "core/Services/FileWriteService.h"
#include "core/Services/ReportServices/QuarnReportServiceType.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// The KML writer: plugin reports only. Once the mobile-artifact parser's KML files
// have been copied into "Reports/KML Reports", a plugin report is the copied file
// of its name; otherwise a document of placemarks is made from the table's
// latitude and longitude columns into "Reports/Mac KML Reports".
class KMLReportServiceIOS final : public QuarnReportServiceType {
public:
    explicit KMLReportServiceIOS(FileManagerService fileManagerService = FileManagerService(),
                                 FileWriteService fileWriteService = FileWriteService());

    std::string reportFolderPath() const override { return "Reports/KML Reports"; }
    static constexpr std::string_view generatedReportFolderPath = "Reports/Mac KML Reports";

    // Copies the items of `from` (those with the extension, ignoring case, when one
    // is given) into the KML reports folder of `to`, replacing items of the same name.
    void moveReports(const std::filesystem::path& from, const std::filesystem::path& to,
                     const std::optional<std::string>& fileExtension) override;

    // Writes nothing: the empty path.
    std::filesystem::path generateCaseReport(const std::filesystem::path& to, const std::string& fileName,
                                             const std::optional<std::filesystem::path>& logoURL,
                                             const std::string& title, const std::optional<std::string>& description,
                                             const CaseInformation& caseInfo) override;
    std::optional<std::filesystem::path> generatePluginReport(const std::filesystem::path& to,
                                                              const std::string& fileName,
                                                              const std::optional<std::filesystem::path>& logoURL,
                                                              const CaseInformation& caseInfo,
                                                              const QuarnReportDataType& pluginData) override;
    // Writes nothing: none.
    std::optional<std::filesystem::path> generateGlobalReport(const std::filesystem::path& to,
                                                              const std::string& fileName,
                                                              const std::optional<std::filesystem::path>& logoURL,
                                                              const std::string& documentTitle,
                                                              const CaseInformation& caseInfo,
                                                              const QuarnReportDataList& pluginsData,
                                                              const HTMLNavSections& sections) override;

    // The KML document of the table's placemarks; empty without both coordinate columns.
    static std::string generateKMLContent(const QuarnReportDataType& pluginData);

    // A coordinate as the shortest text that reads back as the same value, whole
    // numbers with one decimal ("12.0"), magnitudes below 0.0001 with an exponent ("1e-05").
    static std::string coordinateText(double value);
    // The whole text as a finite number, read the same in every locale.
    static std::optional<double> parseCoordinate(std::string_view text);
    // "2024-03-01T08:15:00.000Z".
    static std::string timestampText(Date date);
    // "&", "<", ">", '"' and "'" as XML entities, and each character XML cannot
    // hold as U+FFFD, counted in `replaced`.
    static std::string xmlEscaped(std::string_view text, std::size_t& replaced);
    // xmlEscaped, and each carriage return as "&#13;": the text of an element
    // outside CDATA, which XML readers would otherwise give back with a line feed
    // in place of each carriage return.
    static std::string xmlText(std::string_view text, std::size_t& replaced);

private:
    std::optional<std::filesystem::path> createPluginKMLReportFolder(const std::filesystem::path& outputDir) const;
    std::optional<std::filesystem::path> getKMLReportFolder(const std::filesystem::path& outputDir) const;
    std::optional<std::filesystem::path> createGeneratedKMLReportFolder(const std::filesystem::path& outputDir) const;

    static std::optional<std::size_t> findColumnIndex(const std::vector<std::string>& headers,
                                                      const std::vector<std::string_view>& searchTerms);
    static bool isSuitableForKMLReport(const QuarnReportDataType& pluginData);
    static std::optional<std::size_t> findNameColumnIndex(const std::vector<std::string>& headers,
                                                          std::size_t latIndex, std::size_t lonIndex);

    FileManagerService fileManagerService_;
    FileWriteService fileWriteService_;
};

} // namespace quarn
