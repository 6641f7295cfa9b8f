#pragma once

#include "core/Services/ReportServices/QuarnReportDataType.h"
#include "core/Services/ReportServices/QuarnReportServiceType.h"
#include "core/Services/_Mocks/MockTableRenderable.h"
#include "testing/FileContent.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quarn::testing {

// A table of the given headers whose rows hold one cell per header, in order;
// a row shorter than the headers lacks the last cells. Row ids are "1", "2", ...
std::shared_ptr<MockTableRenderable> makeTable(std::vector<std::string> headers,
                                               const std::vector<std::vector<std::string>>& rows);

std::shared_ptr<QuarnReportDataModel> makePlugin(std::string title, std::optional<std::string> description,
                                                 std::shared_ptr<const TableRenderable> table,
                                                 std::string sourcePath = "", bool showTimestampsTypes = false);

// Compares `actual` with the golden file of that name; with QUARN_UPDATE_GOLDEN
// set, writes it instead (review the difference before committing).
void expectMatchesGolden(const std::string& actual, const std::string& goldenName);

// "Case No." 42, "Examiner" "Dana, Q.": one entry with a comma.
const CaseInformation& sampleCaseInfo();

enum class Markup { xml, html };

// The string value of the XPath expression `path` (the text of the first node
// a path finds) over `document` as xmllint reads it, with its XML parser or
// its HTML one.
std::string xmllintText(const std::filesystem::path& document, const std::string& path, Markup markup = Markup::xml);

} // namespace quarn::testing
