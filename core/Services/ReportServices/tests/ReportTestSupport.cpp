/*
 * Shared helpers for the report writers' tests. Some build small tables, plugins and case data as
 * input; the others check output, either by comparing whole texts with stored golden files or by
 * asking xmllint for a single value in a generated document.
 */
#include "core/Services/ReportServices/tests/ReportTestSupport.h"

#include "core/Utils/ChildProcess.h"
#include "testing/FileContent.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace quarn::testing {

std::shared_ptr<MockTableRenderable> makeTable(std::vector<std::string> headers,
                                               const std::vector<std::vector<std::string>>& rows)
{
    TableRows tableRows;
    for (std::size_t rowIndex = 0; rowIndex < rows.size(); ++rowIndex) {
        RowData data;
        // Stops at the shorter of the row and the headers, so surplus cells are dropped: headers
        // A, B with cells x, y, z give A=x, B=y.
        for (std::size_t column = 0; column < rows[rowIndex].size() && column < headers.size(); ++column)
            data.emplace(headers[column], rows[rowIndex][column]);
        tableRows.push_back(std::make_shared<MockTableRowRenderable>(std::to_string(rowIndex + 1), std::move(data)));
    }
    return std::make_shared<MockTableRenderable>(std::move(headers), std::move(tableRows));
}

std::shared_ptr<QuarnReportDataModel> makePlugin(std::string title, std::optional<std::string> description,
                                                 std::shared_ptr<const TableRenderable> table, std::string sourcePath,
                                                 bool showTimestampsTypes)
{
    return std::make_shared<QuarnReportDataModel>(std::move(title), std::move(description), std::move(table),
                                                  std::move(sourcePath), showTimestampsTypes);
}

void expectMatchesGolden(const std::string& actual, const std::string& goldenName)
{
    // Points into the source tree, so an update changes the checked-in golden file itself.
    const std::filesystem::path golden =
        std::filesystem::path(QUARN_SOURCE_DIR) / "core/Services/ReportServices/tests/golden" / goldenName;
    // Being set is enough, even to an empty value. The update returns without comparing, so such a
    // run proves nothing about the output.
    if (std::getenv("QUARN_UPDATE_GOLDEN")) {
        std::ofstream(golden, std::ios::binary) << actual;
        return;
    }
    // A fatal assertion leaves this helper but not the calling test, which goes on.
    ASSERT_TRUE(std::filesystem::exists(golden)) << golden;
    EXPECT_EQ(actual, contentOf(golden)) << "differs from " << golden;
}

const CaseInformation& sampleCaseInfo()
{
    static const CaseInformation caseInfo{{"Case No.", "42"}, {"Examiner", "Dana, Q."}};
    return caseInfo;
}

std::string xmllintText(const std::filesystem::path& document, const std::string& path, Markup markup)
{
    // concat() turns the first matching node into text and adds the end mark. A path that finds
    // nothing yields just "|", hence an empty result.
    std::vector<std::string> arguments{"--xpath", "concat(" + path + ", '|')", document.string()};
    if (markup == Markup::html)
        arguments.insert(arguments.begin(), "--html");
    ChildProcess xmllint;
    xmllint.launch({"/usr/bin/xmllint", arguments, std::nullopt, {}, false});
    // Its HTML parser names every element HTML 4 lacks (<main>, <nav>) on
    // standard error and reads on.
    const ChildProcess::Output read = xmllint.collectUntilExit({}, {});
    EXPECT_EQ(read.exitStatus, 0) << read.standardError;
    // The "|" marks where the text ends, whatever xmllint writes after it.
    const auto end = read.standardOutput.rfind('|');
    return end == std::string::npos ? read.standardOutput : read.standardOutput.substr(0, end);
}

} // namespace quarn::testing
