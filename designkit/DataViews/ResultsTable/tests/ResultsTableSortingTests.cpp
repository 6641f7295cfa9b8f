/*
 * Checks the order a results table gives its rows, from the reading of one cell up to a sort run
 * through the table's controller. The first half turns short lists of cells into rows, sorts them
 * with `sortRows` and compares cells or ids with lists written out by hand. The second half builds
 * columns of 1000 and 1001 generated cells and compares the controller's row order with one worked
 * out separately by `referenceOrder`. Row ids carry input positions throughout, so equal cells can
 * still be told apart. The controller tests depend on the system time zone set at their start.
 */
#include "designkit/DataViews/ResultsTable/ResultsTableSorting.h"

#include "core/Extensions/DateExtensions.h"
#include "core/Models/DateFormat.h"
#include "core/Models/ResultTableRow.h"
#include "core/tests/DateTestSupport.h"
#include "core/tests/ReferenceTextReaders.h"
#include "designkit/DataViews/ResultsTable/QuarnNSTableViewController.h"
#include "designkit/DataViews/ResultsTable/tests/ResultsTableTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace quarn::kit {
namespace {

const std::string key = "Value";

// Each row's id is its position in `cells`, which lets `idsOf` show where a row came from after
// sorting.
TableRows rowsOf(const std::vector<std::string>& cells)
{
    TableRows rows;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        RowData data;
        // An empty cell is left out of the row's data instead of being stored as "", so the sort
        // meets a missing value. The expected lists count on `cellValue` reading it back as "".
        if (!cells[i].empty())
            data[key] = cells[i];
        rows.push_back(std::make_shared<ResultTableRow>(std::to_string(i), std::move(data)));
    }
    return rows;
}

std::vector<std::string> cellsOf(const TableRows& rows)
{
    std::vector<std::string> cells;
    for (const auto& row : rows)
        cells.push_back(row->cellValue(key));
    return cells;
}

// Needed where the cells alone can't show the order: two empty cells look the same, but their ids
// differ.
std::vector<std::string> idsOf(const TableRows& rows)
{
    std::vector<std::string> ids;
    for (const auto& row : rows)
        ids.push_back(row->id());
    return ids;
}

std::vector<std::string> sorted(const std::vector<std::string>& cells, SortDirection direction, EmptyCells empties)
{
    return cellsOf(sortRows(rowsOf(cells), key, direction, empties));
}

TEST(ResultsTableSorting, ReadsEachCellAsTheFirstKindItParsesAs)
{
    EXPECT_EQ(sortValue("").kind, SortValue::Kind::empty);
    EXPECT_EQ(sortValue("2020-01-01").kind, SortValue::Kind::date);
    EXPECT_EQ(sortValue("12.5 MB").kind, SortValue::Kind::size);
    // Signs, exponents, hexadecimal floats, infinities and NaN all count as numbers.
    for (const char* number : {"-3", "2.5", "+7", "1e3", "0x1p4", "inf", "nan"})
        EXPECT_EQ(sortValue(number).kind, SortValue::Kind::number) << number;
    // Hexadecimal 1 times 2 to the power 4 is 16, so the value is checked as well as the kind.
    EXPECT_EQ(sortValue("0x1p4").number, 16);
    // A number must fill the whole cell: a space on either side, a decimal comma or trailing
    // letters make it text.
    for (const char* text : {" 3", "3 ", "1,5", "12abc", "Ärger"})
        EXPECT_EQ(sortValue(text).kind, SortValue::Kind::text) << text;
    // Text is kept in lower case, beyond ASCII too, which is why "A" sorts before "b" in the cases
    // below.
    EXPECT_EQ(sortValue("ÄRGER").text, "ärger");
}

TEST(ResultsTableSorting, ATextOfAnyDateFormatReadsAsADateNotASizeOrANumber)
{
    // Sizes and numbers are tested first: no date text may pass for one.
    const auto saved = parsingFormats();
    // The same zone writes and reads the text, so the result does not depend on the machine's own
    // zone.
    const TimeZone zone = TimeZone::utc();
    for (const DateFormat format : allDateFormats()) {
        // With one format accepted at a time, a text can't be read as a date through some other
        // format.
        parsingFormats() = {format};
        const std::string text = formatted(std::chrono::sys_days{std::chrono::year{2024} / 3 / 5}, format, zone);
        EXPECT_EQ(sortValue(text, zone).kind, SortValue::Kind::date) << text;
    }
    // The formats are shared state, so later tests need them back. The loop uses EXPECT, which
    // carries on after a failure and still reaches this line.
    parsingFormats() = saved;
}

struct OrderCase {
    const char* name;
    std::vector<std::string> cells;
    SortDirection direction;
    // States the place of empty cells for an ascending sort; descending turns it round. With
    // `E::last`, {"b", "", "A", "c"} sorted descending starts with "".
    EmptyCells empties;
    std::vector<std::string> expected;
};

// A case must not hold two different texts that compare equal, such as "a" and "A": a stable sort
// would leave them in input order, and the expected list would fail after some shuffles.
class ResultsTableSortOrder : public ::testing::TestWithParam<OrderCase> {};

// Each order holds whatever order the input comes in.
TEST_P(ResultsTableSortOrder, IsTheSameForEveryInputOrder)
{
    const auto& c = GetParam();
    auto cells = c.cells;
    // A fixed seed repeats the same shuffles on each run, so a failing round can be reproduced.
    std::mt19937 random(42);
    for (int round = 0; round < 20; ++round) {
        EXPECT_EQ(sorted(cells, c.direction, c.empties), c.expected) << c.name << " round " << round;
        // Shuffling after the check means round 0 tests the cells in the order the case lists
        // them.
        std::shuffle(cells.begin(), cells.end(), random);
    }
}

using D = SortDirection;
using E = EmptyCells;

INSTANTIATE_TEST_SUITE_P(
    Cases, ResultsTableSortOrder,
    ::testing::Values(
        OrderCase{"text ascending, empties last", {"b", "", "A", "c"}, D::ascending, E::last, {"A", "b", "c", ""}},
        OrderCase{"text descending, empties first", {"b", "", "A", "c"}, D::descending, E::last, {"", "c", "b", "A"}},
        OrderCase{"background: empties first", {"b", "", "A", "c"}, D::ascending, E::first, {"", "A", "b", "c"}},
        OrderCase{"background descending: empties last", {"b", "", "A"}, D::descending, E::first, {"b", "A", ""}},
        OrderCase{"negative numbers numerically", {"-3", "-10", "-2.5"}, D::ascending, E::last, {"-10", "-3", "-2.5"}},
        OrderCase{"NaN after every number", {"nan", "5", "-inf", "1"}, D::ascending, E::last, {"-inf", "1", "5", "nan"}},
        OrderCase{"sizes by bytes", {"2 MB", "900 KB", "1 GB", "10 B"}, D::ascending, E::last,
                  {"10 B", "900 KB", "2 MB", "1 GB"}},
        OrderCase{"dates in time order", {"2021-03-01", "2019-12-31", "2020-06-15"}, D::ascending, E::last,
                  {"2019-12-31", "2020-06-15", "2021-03-01"}},
        // Kinds never compare as text: 9 < 10 as numbers, yet "10" < "2020-01-01" < "9" as text.
        OrderCase{"mixed kinds grouped by kind", {"9", "zeta", "2020-01-01", "10", "", "3 KB", "Alpha", "-5"},
                  D::ascending, E::last, {"2020-01-01", "3 KB", "-5", "9", "10", "Alpha", "zeta", ""}},
        OrderCase{"mixed kinds descending", {"9", "2020-01-01", "10", "", "x"}, D::descending, E::first,
                  {"x", "10", "9", "2020-01-01", ""}}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, and they must be
        // unique. "sizes by bytes" becomes "sizes_by_bytes", so two case names must differ in more
        // than punctuation.
        std::string name = info.param.name;
        std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
        return name;
    });

TEST(ResultsTableSorting, KeepsTheOrderOfEqualCellsInBothDirections)
{
    // "a" equals "A", "B" equals "b", and "1" equals "1.0" as a number. Descending must reverse
    // the groups but not the rows inside them: simply reversing the ascending result would give 7,
    // 6, 2, 1 and so on, where 6, 7, 1, 2 is expected.
    const auto rows = rowsOf({"a", "B", "b", "A", "1", "1.0", "", ""});
    EXPECT_EQ(idsOf(sortRows(rows, key, D::ascending, E::last)),
              (std::vector<std::string>{"4", "5", "0", "3", "1", "2", "6", "7"}));
    EXPECT_EQ(idsOf(sortRows(rows, key, D::descending, E::last)),
              (std::vector<std::string>{"6", "7", "1", "2", "0", "3", "4", "5"}));
}

// A comparison that is not a strict weak ordering shows as a sorted list with
// a pair out of order; check every pair of a mixed column.
TEST(ResultsTableSorting, ComparisonIsAStrictWeakOrdering)
{
    const std::vector<std::string> cells{"9", "10", "2020-01-01", "nan", "-inf", "3 KB", "x", "X", "", "1e2", "0x10"};
    std::vector<SortValue> values;
    for (const auto& cell : cells)
        values.push_back(sortValue(cell));
    for (const auto& a : values) {
        // This includes NaN, which the built-in operators never find equal to itself.
        EXPECT_EQ(compareSortValues(a, a), 0);
        for (const auto& b : values) {
            EXPECT_EQ(compareSortValues(a, b) < 0, compareSortValues(b, a) > 0);
            for (const auto& c : values) {
                // If a comes before b and b before c, a must come before c. The mix of kinds
                // matters here, since a rule that changed with the pair compared could form a
                // cycle.
                if (compareSortValues(a, b) < 0 && compareSortValues(b, c) < 0) {
                    EXPECT_LT(compareSortValues(a, c), 0);
                }
            }
        }
    }
    // Comparing 9 with 10 as numbers but either with the date as text would give a cycle: 9, 10,
    // 2020-01-01, then 9 again. Ranking dates before numbers breaks it.
    EXPECT_LT(compareCellValues("9", "10"), 0);
    EXPECT_LT(compareCellValues("2020-01-01", "9"), 0);
    EXPECT_LT(compareCellValues("2020-01-01", "10"), 0);
}

// A column of sizes in every unit and case, or of dates in every default format
// (in the system's zone: its daylight-saving gap and repeat, 29 February), with
// empty and unreadable cells between them.
std::string sizeCell(int row)
{
    static const char* const units[] = {"KB", "mb", "Bytes", "b", "GB", "kB", "byte", "Tb"};
    if (row % 9 == 4)
        return "";
    if (row % 37 == 5)
        return "unknown";
    // Row 6 gives "6.5byte" and row 7 gives "7 Tb". Whole numbers start again after 400 rows, so
    // rows 1 and 401 both hold "1 mb" and test that equal cells keep their order.
    const std::string number = row % 3 ? std::to_string(row % 400) : std::to_string(row % 97) + ".5";
    const char* unit = units[row % 8];
    return std::string(unit) == "b" && number.find('.') != std::string::npos ? number + " " + unit
                                                                             : number + (row % 2 ? " " : "") + unit;
}

std::string dateCell(int row)
{
    static const char* const days[] = {"2024-03-10", "2024-11-03", "2024-02-29", "2023-12-31"};
    static const char* const times[] = {"00:30:00", "01:30:00", "02:30:00", "03:30:00", "23:59:59"};
    if (row % 11 == 3)
        return "";
    const std::string day = days[row % 4];
    // The time changes once every four rows while the day changes with each row, so 20 rows pair
    // each day with each time. Row 8 falls on 2024-03-10 at 02:30, which New York's clocks skip;
    // row 5 falls on 2024-11-03 at 01:30, which they pass twice.
    const std::string time = times[row / 4 % 5];
    // The row number modulo 7 picks the format: row 8 becomes "2024-03-10T02:30:00" and row 5
    // becomes "11-03-24,01:30:00.125".
    switch (row % 7) {
    case 0:
        return day + " " + time + ".250";
    case 1:
        return day + "T" + time;
    case 2:
        return day + " " + time;
    case 3:
        return day.substr(5, 2) + "/" + day.substr(8, 2) + "/" + day.substr(0, 4);
    case 4:
        return day + "T" + time + "+0100";
    case 5:
        return day.substr(5, 2) + "-" + day.substr(8, 2) + "-" + day.substr(2, 2) + "," + time + ".125";
    default:
        // Row 13 gives a bare day, while row 6, divisible by 3, gives a text that is no date.
        return row % 3 ? day : "no date";
    }
}

// The order the cells had with the readers before: by kind (date, size, text),
// then by value, equal cells in their order, the empty ones where `emptiesFirst` says.
std::vector<std::string> referenceOrder(const std::vector<std::string>& cells, SortDirection direction,
                                        bool emptiesFirst)
{
    // Read at the time of the call, so the caller must still have its test zone in force, or the
    // expected dates would shift.
    const TimeZone zone = TimeZone::current();
    struct Key {
        int kind; // 0 empty, 1 date, 2 size, 3 text
        std::int64_t value;
        std::string text;
    };
    std::vector<Key> keys;
    for (const auto& cell : cells) {
        if (cell.empty())
            keys.push_back({0, 0, ""});
        else if (const auto size = test::referenceSize(cell))
            keys.push_back({2, *size, ""});
        else if (const auto date = test::referenceDate(cell, zone))
            keys.push_back({1, date->second.time_since_epoch().count(), ""});
        else
            keys.push_back({3, 0, cell});
    }
    // Positions are sorted instead of the cells, so the result can name rows by their original
    // ids.
    std::vector<std::size_t> order(cells.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t p, std::size_t q) {
        const Key& a = keys[p];
        const Key& b = keys[q];
        // Handled before the direction is looked at, so `emptiesFirst` is the final placement. Two
        // empty cells compare as equal; with one, the empty cell goes first exactly when the flag
        // is true.
        if (a.kind == 0 || b.kind == 0)
            return (a.kind == 0) != (b.kind == 0) && (a.kind == 0) == emptiesFirst;
        const auto less = [](const Key& x, const Key& y) {
            return std::tie(x.kind, x.value, x.text) < std::tie(y.kind, y.value, y.text);
        };
        // Descending swaps the arguments. Negating `less(a, b)` would claim that equal cells
        // precede each other, which `std::stable_sort` does not allow.
        return direction == SortDirection::ascending ? less(a, b) : less(b, a);
    });
    std::vector<std::string> ids;
    for (const std::size_t position : order)
        ids.push_back("id" + std::to_string(position));
    return ids;
}

struct ColumnSortCase {
    const char* name;
    int rowCount;
    const char* column;
    SortDirection direction;
    // Where the empty cells must end up, with the direction already taken into account, unlike
    // `OrderCase::empties`.
    bool emptiesFirst;
};

class ResultsTableColumnSort : public ::testing::TestWithParam<ColumnSortCase> {};

// Up to 1000 rows sort at once with the empty cells last (first when
// descending); larger tables sort in the background with them first (last
// when descending).
TEST_P(ResultsTableColumnSort, OrdersTheColumnAsTheReadersBeforeDid)
{
    const auto& c = GetParam();
    // Set before the controller sorts and kept until the end of the test, so the sort and
    // `referenceOrder` read local times in the same zone.
    test::ScopedSystemTimeZone zone("America/New_York");
    TableRows rows;
    std::vector<std::string> cells;
    for (int i = 0; i < c.rowCount; ++i) {
        cells.push_back(std::string(c.column) == "Size" ? sizeCell(i) : dateCell(i));
        RowData data{{"Name", "Item " + std::to_string(i)}};
        if (!cells.back().empty())
            data[c.column] = cells.back();
        rows.push_back(std::make_shared<ResultTableRow>("id" + std::to_string(i), std::move(data)));
    }
    auto data = std::make_shared<MemoryTableData>(std::vector<std::string>{"Record No.", "Name", c.column},
                                                  std::move(rows));
    std::vector<std::function<void()>> scheduled;
    QuarnNSTableViewController controller(data, std::weak_ptr<QuarnTableViewDelegate>(), "", false, std::nullopt, std::nullopt, std::nullopt,
                                          QuarnNSTableMenuAction::allMenuOptions(), true,
                                          [&](std::chrono::milliseconds, std::function<void()> work) {
                                              // The delay is ignored and the work kept, so the
                                              // test decides when it runs and needs no real
                                              // waiting.
                                              scheduled.push_back(std::move(work));
                                          });
    controller.sortRows(c.column, c.direction);
    const bool inTheBackground = c.rowCount > 1000;
    EXPECT_EQ(controller.isLoading(), inTheBackground);
    if (inTheBackground) {
        // The order matters: the queue finishes its work, the main thread's pending events are
        // handled, and only then is the one scheduled step expected. Running that step by hand
        // comes before the rows are read.
        data->searchQueue().waitUntilIdle();
        QCoreApplication::processEvents();
        // An ASSERT, because `front()` on an empty vector is undefined.
        ASSERT_EQ(scheduled.size(), 1u);
        scheduled.front()();
    }
    std::vector<std::string> ids;
    for (const auto& row : data->filteredRows())
        ids.push_back(row->id());
    EXPECT_EQ(ids, referenceOrder(cells, c.direction, c.emptiesFirst));
}

// 1000 and 1001 rows sit on either side of the limit for sorting at once, so the same column and
// direction appear with opposite `emptiesFirst` values.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResultsTableColumnSort,
    ::testing::Values(ColumnSortCase{"sizes_at_once_ascending", 1000, "Size", D::ascending, false},
                      ColumnSortCase{"sizes_at_once_descending", 1000, "Size", D::descending, true},
                      ColumnSortCase{"sizes_in_the_background_ascending", 1001, "Size", D::ascending, true},
                      ColumnSortCase{"sizes_in_the_background_descending", 1001, "Size", D::descending, false},
                      ColumnSortCase{"dates_at_once_ascending", 1000, "Modified", D::ascending, false},
                      ColumnSortCase{"dates_at_once_descending", 1000, "Modified", D::descending, true},
                      ColumnSortCase{"dates_in_the_background_ascending", 1001, "Modified", D::ascending, true},
                      ColumnSortCase{"dates_in_the_background_descending", 1001, "Modified", D::descending, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quarn::kit
