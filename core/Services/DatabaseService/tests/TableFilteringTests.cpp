/*
 * Exercises ResultTable::performFiltering, which filters small tables before it returns and larger
 * ones on the table's search queue, with the result handed to the main thread. The fixture stands
 * in for that thread: queued results take effect when a test drains mainThread_ or runs it until a
 * condition holds. Calls counts the start and completion callbacks, which shows whether a request
 * ran, was skipped or was dropped. The tests with 1500 rows line up runs, either with QueueGate or
 * by waiting for the queue to become idle, so that replaced rows, newer requests and a released
 * table meet a pending run in a known order.
 */
#include "core/Models/ResultTable.h"
#include "core/Services/DatabaseService/tests/CaseDataTestSupport.h"
#include "core/tests/DateTestSupport.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace quarn {
namespace {

using test::makeRow;
using test::utcDate;

// Counts the filtering actions a view passes.
struct Calls {
    int started = 0;
    int completed = 0;
    // The callbacks keep a pointer to this object, so it must stay in place until the last queued
    // one has run or been dropped.
    std::function<void()> onStart() { return [this] { ++started; }; }
    std::function<void()> onCompletion() { return [this] { ++completed; }; }
};

// columnCount sets only the number of headers, which is one of the two limits that decide between
// filtering at once and in the background. The cells of the rows need not match these headers.
std::shared_ptr<ResultTable> makeTable(TableRows rows, std::size_t columnCount = 2)
{
    std::vector<std::string> headers;
    for (std::size_t index = 0; index < columnCount; ++index)
        headers.push_back("Column " + std::to_string(index));
    return std::make_shared<ResultTable>(UUID(), "t", std::nullopt, headers, std::move(rows), false, std::nullopt,
                                         std::make_shared<DatabaseService>(), 0);
}

// Ids and names count from 1. A search is for a part of the text, so "row 1" finds one row among 3
// but also "row 10" and "row 1499" in a large table; tests that expect one hit search for a longer
// number.
TableRows numberedRows(std::size_t count)
{
    TableRows rows;
    for (std::size_t index = 1; index <= count; ++index)
        rows.push_back(makeRow(std::to_string(index), {{"Name", "row " + std::to_string(index)},
                                                       {"Kind", index % 2 ? "odd" : "even"}}));
    return rows;
}

std::vector<std::string> ids(const TableRows& rows)
{
    std::vector<std::string> result;
    for (const auto& row : rows)
        result.push_back(row->id());
    return result;
}

class TableFiltering : public ::testing::Test {
protected:
    void filter(ResultTable& table, const std::string& text, bool dateFilter = false,
                std::optional<Date> start = std::nullopt, std::optional<Date> end = std::nullopt)
    {
        table.performFiltering(text, dateFilter, start, end, calls_.onStart(), calls_.onCompletion());
    }

    test::MainThreadQueue mainThread_;
    // The date cells carry no time zone; with the system zone fixed to UTC they compare exactly
    // with the bounds from utcDate().
    test::ScopedSystemTimeZone utc_{"UTC"};
    Calls calls_;
};

TEST_F(TableFiltering, EmptySearchResetsOnTheMainThreadLater)
{
    auto table = makeTable(numberedRows(3));
    filter(*table, "row 1");
    ASSERT_EQ(ids(table->filteredRows()), (std::vector<std::string>{"1"}));

    // With no text and the date flag off the request is a reset, even though dates are given. They
    // are not kept either: both last dates are empty afterwards.
    filter(*table, "", false, utcDate(2024, 1, 1), utcDate(2024, 2, 1));
    EXPECT_EQ(calls_.started, 1); // the reset does not start
    EXPECT_EQ(calls_.completed, 1);
    EXPECT_EQ(table->lastSearchText(), "row 1");
    ASSERT_EQ(mainThread_.drain(), 1u);
    EXPECT_EQ(ids(table->filteredRows()), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(table->lastSearchText(), "");
    EXPECT_FALSE(table->lastIsDateFilterEnabled());
    EXPECT_EQ(table->lastStartDate(), std::nullopt);
    EXPECT_EQ(table->lastEndDate(), std::nullopt);
    EXPECT_EQ(calls_.completed, 2);
}

TEST_F(TableFiltering, SearchIsCaseInsensitiveOverEveryCell)
{
    auto table = makeTable({makeRow("1", {{"Hidden", "xx the quick brown"}}), makeRow("2", {{"Other", "slow"}}),
                            makeRow("3", {{"Greek", "ΣΟΦΊΑ"}}), makeRow("4", {{"Composed", "Cafe\u0301"}})},
                           1);
    // The headers name only "Column 0", so these hits show that cells outside the headers are
    // searched. Titles are not: "o" finds "brown" and "slow" but not row 4, whose title "Composed"
    // has one. The accented cases show that one composed letter equals a letter followed by a
    // combining accent.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
        {"QUICK", {"1"}},      {" ", {"1"}},   {"σοφία", {"3"}},          {"CAFÉ", {"4"}},
        {"cafe\u0301", {"4"}}, {"o", {"1", "2"}}, {"missing", {}},
    };
    for (const auto& [text, expected] : cases) {
        filter(*table, text);
        EXPECT_EQ(ids(table->filteredRows()), expected) << text;
    }
}

TEST_F(TableFiltering, DateFlagWithoutDatesKeepsEveryRow)
{
    // The flag alone makes this a filtering run, not a reset, so it starts and completes at once;
    // without bounds no row is dropped.
    auto table = makeTable(numberedRows(3));
    filter(*table, "", true);
    EXPECT_EQ(calls_.started, 1);
    EXPECT_EQ(calls_.completed, 1);
    EXPECT_EQ(table->filteredRows().size(), 3u);
}

TEST_F(TableFiltering, UnchangedRequestOnlyCompletesUnlessItsResultWasEmpty)
{
    auto table = makeTable(numberedRows(3));
    filter(*table, "odd");
    filter(*table, "odd");
    EXPECT_EQ(calls_.started, 1);
    EXPECT_EQ(calls_.completed, 2);

    // The first "nothing" raises started to 2 and completed to 3. Its result is empty, so the same
    // request runs again instead of only completing, giving 3 and 4.
    filter(*table, "nothing");
    filter(*table, "nothing");
    EXPECT_EQ(calls_.started, 3);
    EXPECT_EQ(calls_.completed, 4);
}

TEST_F(TableFiltering, DateBounds)
{
    // 400 days is more than a leap year, so the date falls in a later year whose 1 January is
    // still ahead of now. That keeps the "future" row beyond an open end, whenever the test runs.
    const auto future = std::chrono::system_clock::now() + std::chrono::hours(24 * 400);
    const auto futureYear = static_cast<int>(
        std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(future)).year());
    auto table = makeTable({makeRow("early", {{"Created", "2024-05-01 10:00:00"}, {"Name", "a"}}),
                            makeRow("late", {{"Created", "2024-05-03 10:00:00"}}),
                            makeRow("future", {{"Created", std::to_string(futureYear) + "-01-01 00:00:00"}}),
                            makeRow("garbage", {{"Created", "not a date"}})});
    struct Case {
        std::optional<Date> start;
        std::optional<Date> end;
        std::vector<std::string> expected;
    };
    // Both bounds are inclusive: 10:00:00 on 1 and 3 May keeps both rows, while moving each bound
    // one second inwards keeps neither. The "garbage" row appears in no result, as its cell gives
    // no date to compare.
    const std::vector<Case> cases{
        {utcDate(2024, 5, 1, 10), std::nullopt, {"early", "late"}},       // the end is now
        {std::nullopt, utcDate(2024, 5, 1, 10), {"early"}},               // equal to the end bound
        {utcDate(2024, 5, 1, 10), utcDate(2024, 5, 3, 10), {"early", "late"}},
        {utcDate(2024, 5, 1, 10, 0, 1), utcDate(2024, 5, 3, 9, 59, 59), {}},
        {utcDate(2024, 5, 4), utcDate(2024, 5, 2), {}}, // start after end
    };
    for (const auto& [start, end, expected] : cases) {
        filter(*table, "", true, start, end);
        EXPECT_EQ(ids(table->filteredRows()), expected);
    }
    // "garbage" also contains an "a", in "not a date", but fails the date test; "late" passes the
    // date test but has no "a". Only "early" meets both.
    filter(*table, "a", true, utcDate(2024, 1, 1), std::nullopt); // text and date together
    EXPECT_EQ(ids(table->filteredRows()), (std::vector<std::string>{"early"}));
}

struct SizeCase {
    const char* name;
    std::size_t rows;
    std::size_t columns;
    bool atOnce;
};

// Tables of up to 1000 rows and 12 columns are filtered at once; one row or one column more moves
// the work to the background.
class FilteringPath : public TableFiltering, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(FilteringPath, SmallTablesAtOnceLargerOnesInTheBackground)
{
    auto table = makeTable(numberedRows(GetParam().rows), GetParam().columns);
    filter(*table, "row 1000");
    EXPECT_EQ(calls_.completed, GetParam().atOnce ? 1 : 0);
    if (!GetParam().atOnce) {
        ASSERT_TRUE(mainThread_.runUntil([&] { return calls_.completed == 1; }));
        EXPECT_NE(table->searchWorkItem(), nullptr);
    }
    EXPECT_EQ(ids(table->filteredRows()), (std::vector<std::string>{"1000"}));
}

INSTANTIATE_TEST_SUITE_P(Sizes, FilteringPath,
                         ::testing::Values(SizeCase{"Limits", 1000, 12, true}, SizeCase{"OneRowMore", 1001, 12, false},
                                           SizeCase{"OneColumnMore", 1000, 13, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Holds the table's search queue until opened, so runs can be lined up.
class QueueGate {
public:
    // The queued job blocks the queue until the promise is set. It holds its own share of the
    // future, and destroying an unopened gate also ends the wait, so a test that stops early does
    // not leave the queue stuck.
    explicit QueueGate(SerialQueue& queue)
    {
        queue.async([opened = opened_.get_future().share()] { opened.wait(); });
    }
    // May be called once only: setting a promise a second time throws.
    void open() { opened_.set_value(); }

private:
    std::promise<void> opened_;
};

TEST_F(TableFiltering, BackgroundRunFiltersTheRowsOfItsRequest)
{
    auto table = makeTable(numberedRows(1500));
    QueueGate gate(table->searchQueue());
    filter(*table, "row 1499");
    table->setRows(numberedRows(10)); // the main thread replaces the rows while the run waits
    gate.open();
    ASSERT_TRUE(mainThread_.runUntil([&] { return calls_.completed == 1; }));
    // Row 1499 exists only in the old rows, so finding it proves that the run took its rows at the
    // time of the request.
    EXPECT_EQ(ids(table->filteredRows()), (std::vector<std::string>{"1499"}));
}

TEST_F(TableFiltering, StaleBackgroundResultIsDropped)
{
    auto table = makeTable(numberedRows(1500));
    Calls first;
    table->performFiltering("row 1", false, std::nullopt, std::nullopt, first.onStart(), first.onCompletion());
    table->searchQueue().waitUntilIdle(); // its result waits on the main thread

    filter(*table, "row 1499");
    table->searchQueue().waitUntilIdle();
    // Both results are waiting by now; the older one must neither change the rows nor call its
    // completion.
    mainThread_.drain();
    EXPECT_EQ(first.completed, 0);
    EXPECT_EQ(calls_.completed, 1);
    EXPECT_EQ(ids(table->filteredRows()), (std::vector<std::string>{"1499"}));

    // A reset asked for after a run finished wins over that run's result.
    filter(*table, "row 2");
    table->searchQueue().waitUntilIdle();
    filter(*table, "");
    mainThread_.drain();
    EXPECT_EQ(table->filteredRows().size(), 1500u);
    EXPECT_EQ(table->lastSearchText(), "");
}

TEST_F(TableFiltering, LaterRequestCancelsAQueuedRun)
{
    auto table = makeTable(numberedRows(1500));
    QueueGate gate(table->searchQueue());
    Calls first;
    table->performFiltering("row 1", false, std::nullopt, std::nullopt, first.onStart(), first.onCompletion());
    // Taken before the next request, which puts its own item in this place.
    const auto firstItem = table->searchWorkItem();
    filter(*table, "row 2");
    EXPECT_TRUE(firstItem->isCancelled());
    gate.open();
    ASSERT_TRUE(mainThread_.runUntil([&] { return calls_.completed == 1; }));
    // Gives the cancelled run every chance to deliver a result before its count is checked.
    table->searchQueue().waitUntilIdle();
    mainThread_.drain();
    EXPECT_EQ(first.completed, 0);
}

TEST_F(TableFiltering, ReleasedTableIsNotKeptAliveByAQueuedRun)
{
    auto table = makeTable(numberedRows(1500));
    std::weak_ptr<ResultTable> weakTable = table;
    auto gate = std::make_unique<QueueGate>(table->searchQueue());
    filter(*table, "row 1");
    // The gate opens once the table is gone, so its queue can finish while the table is destroyed.
    std::thread opener([&] {
        while (!weakTable.expired())
            std::this_thread::yield();
        gate->open();
    });
    table.reset();
    opener.join();
    mainThread_.drain();
    EXPECT_EQ(calls_.completed, 0);
}

} // namespace
} // namespace quarn
