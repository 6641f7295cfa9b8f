/*
 * Checks how table rows present their cells and how rows fetched from SQLite become result rows.
 * fetchedRow() and the tests with their own connection run SELECT statements on an in-memory
 * database, so literals supply the data and no schema is needed. A DatabaseRow keeps the kind of
 * each value, while the ResultTableRow built from it compares, hashes and shows text. Later tests
 * change or release rows to prove that siblings and cell views taken earlier keep their texts. The
 * last one checks that a table does not own its delegate.
 */
#include "core/Models/ResultTableRow.h"
#include "core/Services/DatabaseService/CaseDatabaseConnection.h"
#include "core/Services/DatabaseService/tests/CaseDataTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_set>

namespace quarn {
namespace {

// One row's cells and what the row must derive from them; previewPath is empty when no path cell
// has text.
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

// The preview path is the first non-empty cell of "Record Source", "Attachment Path" and "Source",
// in that order. Only an empty text is passed over: a single space counts as a path, and likewise
// as a note.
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
    // A missing column reads the same as an empty cell, so cellValue() cannot tell the two apart.
    EXPECT_EQ(row.cellValue("Size"), "");
    EXPECT_EQ(row.id(), "7");
}

TEST(ResultTableRow, EqualAndHashedByIdAndCells)
{
    const ResultTableRow a("1", {{"x", "1"}, {"y", "2"}});
    // Same cells in another order: neither equality nor the hash may depend on the order in which
    // they were given.
    const ResultTableRow sameCells("1", {{"y", "2"}, {"x", "1"}});
    const ResultTableRow otherId("2", {{"x", "1"}, {"y", "2"}});
    const ResultTableRow otherCell("1", {{"x", "1"}, {"y", "3"}});
    EXPECT_EQ(a, sameCells);
    EXPECT_EQ(std::hash<ResultTableRow>{}(a), std::hash<ResultTableRow>{}(sameCells));
    EXPECT_NE(a, otherId);
    EXPECT_NE(a, otherCell);
    // Four rows go in, and sameCells is dropped as a duplicate of a, which leaves three.
    const std::unordered_set<ResultTableRow> rows{a, sameCells, otherId, otherCell};
    EXPECT_EQ(rows.size(), 3u);
}

// One fetched row of every kind SQLite stores, with a "Record No." so it can become a result row.
DatabaseRow fetchedRow(const std::string& columns)
{
    // The connection closes when this function returns, so the row must hold its values itself.
    CaseDatabaseConnection connection(":memory:", CaseDatabaseConnection::Access::write);
    auto rows = connection.fetchAll("SELECT 7 AS \"Record No.\", " + columns);
    return std::move(rows.at(0));
}

// An SQL literal and the value, including its kind, that must come back for it.
struct StoredValueCase {
    const char* sql;
    SQLiteValue value;
};

TEST(FetchedRow, EveryKindReadsBackAsStoredAndShowsItsText)
{
    // Covers the edges of each kind: both ends of the 64-bit range, a real too large for a double,
    // which becomes infinity, and a text with a zero byte, whose length of 3 must be given or the
    // C++ string would stop after "a". Empty text, empty blob and NULL are three different values.
    // The blob c3 is only the first byte of a two-byte UTF-8 character.
    const std::vector<StoredValueCase> cases{
        {"42", std::int64_t{42}},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"1.5", 1.5},
        {"0.1", 0.1},
        {"-2.0", -2.0},
        {"1e300", 1e300},
        {"3.0e-7", 3.0e-7},
        {"9e999", std::numeric_limits<double>::infinity()},
        {"'text'", std::string("text")},
        {"''", std::string()},
        {"'Größe, \"quoted\"'", std::string("Größe, \"quoted\"")},
        {"'a' || char(0) || 'b'", std::string("a\0b", 3)},
        {"NULL", std::monostate{}},
        {"x'6869'", Blob{'h', 'i'}},
        {"x''", Blob{}},
        {"x'00ff10'", Blob{0x00, 0xff, 0x10}},
        {"x'c3'", Blob{0xc3}},
    };
    // Builds one SELECT list such as 42 AS "c0", -9223372036854775808 AS "c1", so that the index
    // of a case also names its column.
    std::string columns;
    for (std::size_t index = 0; index < cases.size(); ++index)
        columns += std::string(index ? ", " : "") + cases[index].sql + " AS \"c" + std::to_string(index) + "\"";
    const DatabaseRow row = fetchedRow(columns);
    // Built from a copy, because the fetched row is still compared below.
    const ResultTableRow shown{DatabaseRow(row)};
    // One more than the cases, for the "Record No." that fetchedRow() adds.
    ASSERT_EQ(row.size(), cases.size() + 1);
    EXPECT_EQ(shown.id(), "7");
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const auto column = "c" + std::to_string(index);
        EXPECT_EQ(row.at(column), cases[index].value) << cases[index].sql;
        EXPECT_EQ(shown.cellValue(column), fromAnyDatabaseValue(cases[index].value)) << cases[index].sql;
    }
    // A column named twice keeps its first value, as the rows' maps did.
    const DatabaseRow twice = fetchedRow("'first' AS \"dup\", 'second' AS \"dup\"");
    // "Record No." and a single "dup".
    EXPECT_EQ(twice.size(), 2u);
    EXPECT_EQ(twice.at("dup"), SQLiteValue("first"));
}

TEST(FetchedRow, KindsTellRowsApartButNotTheTextsTheyShow)
{
    const DatabaseRow number = fetchedRow("1 AS \"v\"");
    const DatabaseRow text = fetchedRow("'1' AS \"v\"");
    // Number 1 and text '1' differ as fetched rows, yet the result rows made from them are equal
    // and hash alike, because there only the shown text "1" counts.
    EXPECT_EQ(number, fetchedRow("1 AS \"v\""));
    EXPECT_NE(number, text);
    const ResultTableRow shownNumber{DatabaseRow(number)};
    const ResultTableRow shownText{DatabaseRow(text)};
    const ResultTableRow fromTexts("7", {{"Record No.", "7"}, {"v", "1"}});
    EXPECT_EQ(shownNumber, shownText);
    EXPECT_EQ(shownNumber, fromTexts);
    EXPECT_EQ(std::hash<ResultTableRow>{}(shownNumber), std::hash<ResultTableRow>{}(fromTexts));
    EXPECT_EQ(shownNumber.data(), (RowData{{"Record No.", "7"}, {"v", "1"}}));
    // The extra cell is empty, and cellValue("w") would read "" from either row, but the set of
    // columns is part of equality.
    EXPECT_NE(shownNumber, ResultTableRow("7", {{"Record No.", "7"}, {"v", "1"}, {"w", ""}}));
}

TEST(FetchedRow, RowWhoseDataIsSetKeepsItsOwnCellsAndItsSiblingsTheirs)
{
    CaseDatabaseConnection connection(":memory:", CaseDatabaseConnection::Access::write);
    auto rows = resultTableRows(connection.fetchAll(
        "SELECT 1 AS \"Record No.\", 'a' AS \"Name\" UNION ALL SELECT 2, 'b' UNION ALL SELECT 3, 'c'"));
    ASSERT_EQ(rows.size(), 3u);
    // The copy is changed rather than the row in the list. The cast to a reference throws if the
    // entry is of another row type.
    const auto changed = std::make_shared<ResultTableRow>(dynamic_cast<const ResultTableRow&>(*rows[1]));
    changed->setData({{"Name", "changed"}, {"Note", "seen"}});
    rows[1] = changed;
    EXPECT_EQ(rows[0]->data(), (RowData{{"Name", "a"}, {"Record No.", "1"}}));
    EXPECT_EQ(rows[1]->data(), (RowData{{"Name", "changed"}, {"Note", "seen"}}));
    // The id was taken when the row was made, so it stays "2" although the new cells have no
    // "Record No.".
    EXPECT_EQ(rows[1]->id(), "2");
    EXPECT_EQ(rows[1]->noteValue(), "seen");
    EXPECT_EQ(rows[2]->data(), (RowData{{"Name", "c"}, {"Record No.", "3"}}));
    // A row without a record number has no id to take.
    EXPECT_THROW(resultTableRows(connection.fetchAll("SELECT 'a' AS \"Name\"")), std::out_of_range);
}

// A row's cell view holds the storage its texts lie in: it keeps showing the
// texts it was taken with after the row is given other cells, or is gone.
TEST(FetchedRow, ItsCellViewKeepsItsTextsWithoutTheRow)
{
    const auto changed = std::make_shared<ResultTableRow>("1", RowData{{"Name", "before"}});
    // Taken before setData(), so it must go on showing the old cells.
    const CellTexts before = changed->data();
    changed->setData({{"Name", "after"}});
    EXPECT_EQ(before, (RowData{{"Name", "before"}}));
    EXPECT_EQ(changed->data(), (RowData{{"Name", "after"}}));

    CaseDatabaseConnection connection(":memory:", CaseDatabaseConnection::Access::write);
    auto rows = resultTableRows(connection.fetchAll("SELECT 1 AS \"Record No.\", 'kept' AS \"Name\""));
    const CellTexts kept = rows.front()->data();
    rows.clear(); // the row, and with it the last other hold on its storage
    EXPECT_EQ(kept, (RowData{{"Name", "kept"}, {"Record No.", "1"}}));
    EXPECT_EQ(kept.at("Name"), "kept");
}

// Notes the row id and column of each update it is told about.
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
    // Drops the only strong hold, after which delegate() gives null; code that calls it must be
    // ready for that.
    delegate.reset();
    EXPECT_EQ(table->delegate(), nullptr);
}

} // namespace
} // namespace quarn
