#include "designkit/DataViews/ResultsTable/ResultsTableSorting.h"

#include "core/Extensions/DateExtensions.h"
#include "core/Models/DateFormat.h"
#include "core/Models/ResultTableRow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace quarn::kit {
namespace {

const std::string key = "Value";

TableRows rowsOf(const std::vector<std::string>& cells)
{
    TableRows rows;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        RowData data;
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
    for (const char* number : {"-3", "2.5", "+7", "1e3", "0x1p4", "inf", "nan"})
        EXPECT_EQ(sortValue(number).kind, SortValue::Kind::number) << number;
    EXPECT_EQ(sortValue("0x1p4").number, 16);
    for (const char* text : {" 3", "3 ", "1,5", "12abc", "Ärger"})
        EXPECT_EQ(sortValue(text).kind, SortValue::Kind::text) << text;
    EXPECT_EQ(sortValue("ÄRGER").text, "ärger");
}

TEST(ResultsTableSorting, ATextOfAnyDateFormatReadsAsADateNotASizeOrANumber)
{
    // Sizes and numbers are tested first: no date text may pass for one.
    const auto saved = parsingFormats();
    const TimeZone zone = TimeZone::utc();
    for (const DateFormat format : allDateFormats()) {
        parsingFormats() = {format};
        const std::string text = formatted(std::chrono::sys_days{std::chrono::year{2024} / 3 / 5}, format, zone);
        EXPECT_EQ(sortValue(text, zone).kind, SortValue::Kind::date) << text;
    }
    parsingFormats() = saved;
}

struct OrderCase {
    const char* name;
    std::vector<std::string> cells;
    SortDirection direction;
    EmptyCells empties;
    std::vector<std::string> expected;
};

class ResultsTableSortOrder : public ::testing::TestWithParam<OrderCase> {};

// Each order holds whatever order the input comes in.
TEST_P(ResultsTableSortOrder, IsTheSameForEveryInputOrder)
{
    const auto& c = GetParam();
    auto cells = c.cells;
    std::mt19937 random(42);
    for (int round = 0; round < 20; ++round) {
        EXPECT_EQ(sorted(cells, c.direction, c.empties), c.expected) << c.name << " round " << round;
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
        std::string name = info.param.name;
        std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
        return name;
    });

TEST(ResultsTableSorting, KeepsTheOrderOfEqualCellsInBothDirections)
{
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
        EXPECT_EQ(compareSortValues(a, a), 0);
        for (const auto& b : values) {
            EXPECT_EQ(compareSortValues(a, b) < 0, compareSortValues(b, a) > 0);
            for (const auto& c : values) {
                if (compareSortValues(a, b) < 0 && compareSortValues(b, c) < 0) {
                    EXPECT_LT(compareSortValues(a, c), 0);
                }
            }
        }
    }
    EXPECT_LT(compareCellValues("9", "10"), 0);
    EXPECT_LT(compareCellValues("2020-01-01", "9"), 0);
    EXPECT_LT(compareCellValues("2020-01-01", "10"), 0);
}

} // namespace
} // namespace quarn::kit
