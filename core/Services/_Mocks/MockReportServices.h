/*
 * Provides report writers that return at once and leave the disk alone. One base class answers the
 * three generating calls, and the CSV, HTML and PDF classes derived from it add only folder texts.
 * Those texts are fixed relative paths, and no folder is created for them.
 */
#pragma once

#include "core/Services/ReportServices/QuarnReportServiceType.h"

#include <string>

namespace quarn {

// Sample report writers for previews and the report facade's shared instance:
// they write nothing. A case report gives the empty path, the others none.
class MockReportService : public QuarnReportServiceType {
public:
    // Unlike the two calls below, this one has no way to return an absent result, so its path must
    // be checked for being empty before use.
    std::filesystem::path generateCaseReport(const std::filesystem::path& to, const std::string& fileName,
                                             const std::optional<std::filesystem::path>& logoURL,
                                             const std::string& title, const std::optional<std::string>& description,
                                             const CaseInformation& caseInfo) override;
    std::optional<std::filesystem::path> generatePluginReport(const std::filesystem::path& to,
                                                              const std::string& fileName,
                                                              const std::optional<std::filesystem::path>& logoURL,
                                                              const CaseInformation& caseInfo,
                                                              const QuarnReportDataType& pluginData) override;
    // `pluginsData` and `sections` are taken by reference and not read, so empty lists are as good
    // as filled ones.
    std::optional<std::filesystem::path> generateGlobalReport(const std::filesystem::path& to,
                                                              const std::string& fileName,
                                                              const std::optional<std::filesystem::path>& logoURL,
                                                              const std::string& documentTitle,
                                                              const CaseInformation& caseInfo,
                                                              const QuarnReportDataList& pluginsData,
                                                              const HTMLNavSections& sections) override;
};

// Returns the same folder text as the PDF class, so the path cannot be used to tell the report
// kinds apart.
class MockCSVReportService : public MockReportService {
public:
    std::string reportFolderPath() const override { return "Reports/Mock HTML Folder"; }
};

class MockHTMLReportService : public MockReportService {
public:
    // Empty here, so joining it to a case folder adds no folder name; the HTML folder comes from
    // htmlFolderPath instead.
    std::string reportFolderPath() const override { return ""; }
    virtual std::string htmlFolderPath() const { return "Reports/Mock HTML Folder"; }
};

class MockPDFReportService : public MockReportService {
public:
    std::string reportFolderPath() const override { return "Reports/Mock HTML Folder"; }
};

} // namespace quarn
