#include "core/Models/ResultTableRow.h"
#include "core/Services/DatabaseService/tests/CaseDataTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unordered_set>

namespace quarn {
namespace {

struct DerivedCellsCase {
    const char* name;
    RowData data;
    std::string noteValue;
    bool hasNote;
    std::optional<std::string> previewPath;
};

class DerivedCells : public ::testing::TestWithParam<DerivedCellsCase> {};

TEST_P(DerivedCells, AreReadFromTheCells)
{
    const ResultTableRow row("1", GetParam().data);
    EXPECT_EQ(row.noteValue(), GetParam().noteValue);
    EXPECT_EQ(row.hasNote(), GetParam().hasNote);
    EXPECT_EQ(row.previewPath(), GetParam().previewPath);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DerivedCells,
    ::testing::Values(
        DerivedCellsCase{"NoCells", {}, "", false, std::nullopt},
        DerivedCellsCase{"BlankNote", {{"Note", " "}}, " ", true, std::nullopt},
        DerivedCellsCase{"OnlySource", {{"Record Source", ""}, {"Attachment Path", ""}, {"Source", "/s"}}, "", false,
                         "/s"},
        DerivedCellsCase{"AllEmpty", {{"Record Source", ""}, {"Attachment Path", ""}, {"Source", ""}}, "", false,
                         std::nullopt},
        DerivedCellsCase{"RecordSourceWins",
                         {{"Record Source", "/r"}, {"Attachment Path", "/a"}, {"Source", "/s"}, {"Note", "seen"}},
                         "seen", true, "/r"},
        DerivedCellsCase{"BlankAttachmentPathCounts", {{"Attachment Path", " "}, {"Source", "/s"}}, "", false, " "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResultTableRow, CellOfAMissingColumnIsEmpty)
{
    const ResultTableRow row("7", {{"Name", "a"}});
    EXPECT_EQ(row.cellValue("Name"), "a");
    EXPECT_EQ(row.cellValue("Size"), "");
    EXPECT_EQ(row.id(), "7");
}

TEST(ResultTableRow, EqualAndHashedByIdAndCells)
{
    const ResultTableRow a("1", {{"x", "1"}, {"y", "2"}});
    const ResultTableRow sameCells("1", {{"y", "2"}, {"x", "1"}});
    const ResultTableRow otherId("2", {{"x", "1"}, {"y", "2"}});
    const ResultTableRow otherCell("1", {{"x", "1"}, {"y", "3"}});
    EXPECT_EQ(a, sameCells);
    EXPECT_EQ(std::hash<ResultTableRow>{}(a), std::hash<ResultTableRow>{}(sameCells));
    EXPECT_NE(a, otherId);
    EXPECT_NE(a, otherCell);
    const std::unordered_set<ResultTableRow> rows{a, sameCells, otherId, otherCell};
    EXPECT_EQ(rows.size(), 3u);
}

class RecordingDelegate : public TableDataDelegate {
public:
    void updateRow(const TableRow& row, const std::string& columnTitle) override
    {
        updates.emplace_back(row->id(), columnTitle);
    }
    std::vector<std::pair<std::string, std::string>> updates;
};

TEST(TableDataType, DelegateIsHeldWeakly)
{
    auto table = std::make_shared<ResultTable>(UUID(), "t", std::nullopt, std::vector<std::string>{"a"}, TableRows{},
                                               false, std::nullopt, std::make_shared<DatabaseService>(), 0);
    auto delegate = std::make_shared<RecordingDelegate>();
    table->setDelegate(delegate);
    ASSERT_EQ(table->delegate(), delegate);
    table->delegate()->updateRow(test::makeRow("1", {{"Note", "n"}}), "Note");
    EXPECT_EQ(delegate->updates.size(), 1u);
    delegate.reset();
    EXPECT_EQ(table->delegate(), nullptr);
}

} // namespace
} // namespace quarn
