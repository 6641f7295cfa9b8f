#include "core/Models/ResultTable.h"
#include "core/Services/DatabaseService/tests/CaseDataTestSupport.h"
#include "core/tests/CapturedLog.h"
#include "testing/TemporaryDirectory.h"

#include <SQLiteCpp/Database.h>

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace quarn {
namespace {

using test::storedBookmarks;

// A result table over a case database of `rowCount` rows named "Evidence"
// (ids "1" to "N"), with bookmarks in memory and in the database.
class ResultTableWithDatabase : public ::testing::Test {
protected:
    std::shared_ptr<ResultTable> makeTable(int rowCount, std::set<int> bookmarked = {})
    {
        std::vector<InputRow> rows;
        for (int index = 1; index <= rowCount; ++index)
            rows.push_back({{"Name", "row " + std::to_string(index)}, {"Kind", index % 2 ? "odd" : "even"}});
        dbURL_ = service_->createSQLiteDB("Evidence", "Evidence", {"Name", "Kind"},
                                          FixedColumnOptions::bookmark | FixedColumnOptions::notes, rows,
                                          folder_.path())
                     .get()
                     .value();
        std::vector<SQLiteValue> keys(bookmarked.begin(), bookmarked.end());
        if (!keys.empty())
            service_->updateColumnValueForRows(dbURL_, "Bookmarked", toSQLiteValue(true), "Record No.", keys);
        auto stored = service_->loadSQLiteTableData(dbURL_, std::nullopt).get().rows;
        return std::make_shared<ResultTable>(UUID(), "Evidence", dbURL_, std::vector<std::string>{"Name", "Kind"},
                                             resultTableRows(std::move(stored)), false, std::nullopt, service_, rowCount);
    }

    // Memory and database hold the same bookmarks, and those are `expected`.
    void expectBookmarks(ResultTable& table, const std::set<std::string>& expected)
    {
        table.waitUntilWrittenToDatabase();
        EXPECT_EQ(table.selectedRowIDs(), expected);
        EXPECT_EQ(storedBookmarks(dbURL_), expected);
    }

    testing::TemporaryDirectory folder_;
    std::shared_ptr<DatabaseService> service_ = std::make_shared<DatabaseService>();
    std::filesystem::path dbURL_;
    test::QueuedMainThread mainThread_;
};

// A table without a database of `rowCount` empty rows with the ids "1" to "N",
// all shown, and "7" bookmarked.
std::shared_ptr<ResultTable> numberedTableWithoutDatabase(int rowCount)
{
    TableRows rows;
    for (int id = 1; id <= rowCount; ++id)
        rows.push_back(test::makeRow(std::to_string(id), {}));
    auto table = std::make_shared<ResultTable>(UUID(), "t", std::nullopt, std::vector<std::string>{"Name"}, rows,
                                               false, std::set<std::string>{"7"},
                                               std::make_shared<DatabaseService>(), rowCount);
    table->setFilteredRows(std::move(rows));
    return table;
}

TEST(ResultTableBookmarkCells, OnlyAnIntegerOneCounts)
{
    for (const char* yes : {"1", "+1", "001", "0001"})
        EXPECT_TRUE(isBookmarkedCell(yes)) << yes;
    for (const char* no : {"0", "true", "1.0", " 1", "", "+", "-1", "1 ", "99999999999999999999"})
        EXPECT_FALSE(isBookmarkedCell(no)) << no;
}

TEST(ResultTableBookmarkCells, NewTableTakesItsBookmarksFromTheRows)
{
    TableRows rows{test::makeRow("a", {{"Bookmarked", "1"}}), test::makeRow("b", {{"Bookmarked", "0"}}),
                   test::makeRow("c", {{"Bookmarked", "+1"}}), test::makeRow("d", {{"Bookmarked", "true"}}),
                   test::makeRow("e", {})};
    const ResultTable table(UUID(), "t", std::nullopt, {"Bookmarked"}, rows, true, std::nullopt,
                            std::make_shared<DatabaseService>(), 5);
    EXPECT_EQ(table.selectedRowIDs(), (std::set<std::string>{"a", "c"}));
    EXPECT_TRUE(table.isSelectAll());

    const ResultTable given(UUID(), "t", std::nullopt, {"Bookmarked"}, rows, false, std::set<std::string>{"e"},
                            std::make_shared<DatabaseService>(), 5);
    EXPECT_EQ(given.selectedRowIDs(), (std::set<std::string>{"e"}));
}

TEST_F(ResultTableWithDatabase, ToggleSingleRowWritesItsNewState)
{
    auto table = makeTable(3);
    std::vector<std::set<std::string>> announced;
    int willChange = 0;
    auto subscription = table->selectedRowIDsPublisher().subscribe(
        [&](const std::set<std::string>& ids) { announced.push_back(ids); });
    auto objectSubscription = table->objectWillChange.subscribe([&] { ++willChange; });

    table->toggleSingleRow("2");
    expectBookmarks(*table, {"2"});
    EXPECT_FALSE(table->isSelectAll());
    table->toggleSingleRow("2");
    expectBookmarks(*table, {});
    EXPECT_EQ(announced, (std::vector<std::set<std::string>>{{"2"}, {}}));
    EXPECT_GE(willChange, 2);
}

TEST_F(ResultTableWithDatabase, ToggleOfAnUnknownRowSelectsItAndWritesNothingElse)
{
    auto table = makeTable(2);
    table->toggleSingleRow("99");
    table->waitUntilWrittenToDatabase();
    EXPECT_EQ(table->selectedRowIDs(), (std::set<std::string>{"99"}));
    EXPECT_TRUE(storedBookmarks(dbURL_).empty());
}

TEST_F(ResultTableWithDatabase, SelectAllOverEveryRowAndBack)
{
    auto table = makeTable(4);
    table->setFilteredRows(table->rows());
    table->selectAll(true, true);
    EXPECT_TRUE(table->isSelectAll());
    expectBookmarks(*table, {"1", "2", "3", "4"});
    table->selectAll(false, true);
    EXPECT_FALSE(table->isSelectAll());
    expectBookmarks(*table, {});
}

TEST_F(ResultTableWithDatabase, SelectAllInAFilterKeepsTheBookmarksOutsideIt)
{
    auto table = makeTable(10, {8, 9});
    ASSERT_EQ(table->selectedRowIDs(), (std::set<std::string>{"8", "9"}));
    TableRows kept{table->rows()[0], table->rows()[1], table->rows()[2]};
    table->setFilteredRows(kept);

    table->selectAll(true, true);
    EXPECT_FALSE(table->isSelectAll());
    expectBookmarks(*table, {"1", "2", "3", "8", "9"});

    table->selectAll(false, true);
    expectBookmarks(*table, {"8", "9"});
}

TEST_F(ResultTableWithDatabase, ClearingBeforeTheFirstFilteringChangesNothing)
{
    auto table = makeTable(3, {1, 2, 3});
    ASSERT_TRUE(table->filteredRows().empty());
    table->selectAll(false, true);
    expectBookmarks(*table, {"1", "2", "3"});
}

TEST_F(ResultTableWithDatabase, ToggleSelectAllLeavesTheBookmarksAlone)
{
    auto table = makeTable(3, {1, 2, 3});
    table->setIsSelectAll(true);
    table->toggleSelectAll(true);
    EXPECT_FALSE(table->isSelectAll());
    expectBookmarks(*table, {"1", "2", "3"});
    table->toggleSelectAll(false);
    EXPECT_TRUE(table->isSelectAll());
    expectBookmarks(*table, {"1", "2", "3"});
}

TEST_F(ResultTableWithDatabase, ToggledRowsKeepTheFlagTrueToTheBookmarks)
{
    auto table = makeTable(3, {1, 2, 3});
    table->setIsSelectAll(true);
    table->toggleSingleRow("2");
    EXPECT_FALSE(table->isSelectAll()) << "a row of the table lost its bookmark";
    table->toggleSingleRow("2");
    EXPECT_TRUE(table->isSelectAll());
    table->toggleSingleRow("99");
    table->toggleSingleRow("99");
    EXPECT_TRUE(table->isSelectAll()) << "an id of no row came and went";
    table->setIsSelectAll(false);
    table->toggleSingleRow("99");
    EXPECT_TRUE(table->isSelectAll()) << "every row is bookmarked";
}

TEST_F(ResultTableWithDatabase, LastToggledRowMakesEveryRowSelected)
{
    auto table = makeTable(2, {1});
    table->toggleSingleRow("2");
    EXPECT_TRUE(table->isSelectAll());
    expectBookmarks(*table, {"1", "2"});
}

TEST_F(ResultTableWithDatabase, BookmarkWrittenDuringALongReadIsStored)
{
    auto table = makeTable(3);
    const auto logBefore = testing::capturedLog().size();
    {
        // Another connection reads (holds the shared lock) while the bookmark is written.
        SQLite::Database reader(dbURL_.string(), SQLite::OPEN_READONLY);
        reader.exec("BEGIN");
        SQLite::Statement read(reader, "SELECT * FROM \"Evidence\"");
        ASSERT_TRUE(read.executeStep());
        table->toggleSingleRow("3");
        auto written = std::async(std::launch::async, [&] { table->waitUntilWrittenToDatabase(); });
        // The writer waits for the reader instead of failing at once.
        EXPECT_EQ(written.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
        read.reset();
        reader.exec("COMMIT");
    }
    expectBookmarks(*table, {"3"});
    EXPECT_EQ(testing::capturedLog().find("Error toggleSingleRow", logBefore), std::string::npos);
}

TEST(ResultTableWrites, FailedWriteKeepsTheBookmarkAndIsLoggedAsAnError)
{
    test::QueuedMainThread mainThread;
    auto table = std::make_shared<ResultTable>(UUID(), "t", std::nullopt, std::vector<std::string>{"a"},
                                               TableRows{test::makeRow("1", {})}, false, std::nullopt,
                                               std::make_shared<DatabaseService>(), 1);
    table->toggleSingleRow("1");
    table->waitUntilWrittenToDatabase();
    EXPECT_EQ(table->selectedRowIDs(), (std::set<std::string>{"1"}));
    const auto log = testing::capturedLog();
    EXPECT_NE(log.find("Error toggleSingleRow Database path is invalid or nil."), std::string::npos) << log;
}

TEST(ResultTableValue, CopyKeepsBookmarksAndHasItsOwnFilterState)
{
    TableRows rows{test::makeRow("1", {{"Bookmarked", "0"}}), test::makeRow("2", {{"Bookmarked", "1"}})};
    ResultTable table(UUID(), "t", std::filesystem::path("/tmp/t.sqlite"), {"Bookmarked"}, rows, false,
                      std::set<std::string>{"1"}, std::make_shared<DatabaseService>(), 2);
    table.setFilteredRows(rows);
    const auto copy = table.makeCopy();
    EXPECT_EQ(copy->selectedRowIDs(), (std::set<std::string>{"1"}));
    EXPECT_EQ(copy->id(), table.id());
    EXPECT_EQ(copy->dbURL(), table.dbURL());
    EXPECT_EQ(copy->rowCount(), 2);
    EXPECT_TRUE(copy->filteredRows().empty());
    EXPECT_NE(&copy->searchQueue(), &table.searchQueue());
}

// A bookmark-all or remove-all of more rows than are changed at once is built on
// a worker and swapped in on the main thread later; a copy made before the swap
// (a report) holds every bookmark asked for before it. The queued main thread
// holds the worker's result back until the copy is made.
TEST(ResultTableValue, ACopyHoldsTheBookmarksOfASelectionStillBeingBuilt)
{
    test::QueuedMainThread queuedMainThread;
    const auto table = numberedTableWithoutDatabase(1500);
    const TableRows rows = table->rows();
    table->setFilteredRows({rows.begin(), rows.begin() + 1200}); // "1" to "1200"
    std::set<std::string> firstShown;
    for (int id = 1; id <= 1200; ++id)
        firstShown.insert(std::to_string(id));

    table->selectAllInBackground(true, false, {});
    ASSERT_EQ(table->selectedRowIDs(), (std::set<std::string>{"7"})); // not swapped in yet
    const auto bookmarked = table->makeCopy();
    EXPECT_EQ(bookmarked->selectedRowIDs(), firstShown);
    EXPECT_FALSE(bookmarked->isSelectAll());

    table->setFilteredRows(rows);
    table->selectAllInBackground(true, false, {});
    const auto everyRow = table->makeCopy();
    EXPECT_EQ(everyRow->selectedRowIDs().size(), 1500u);
    EXPECT_TRUE(everyRow->isSelectAll());

    table->selectAllInBackground(false, false, {});
    const auto cleared = table->makeCopy();
    EXPECT_TRUE(cleared->selectedRowIDs().empty());
    EXPECT_FALSE(cleared->isSelectAll());

    // The table itself takes the result on the main thread, as before.
    EXPECT_TRUE(queuedMainThread.runUntil([&] { return table->selectedRowIDs().empty(); }));
}

// A report copies the table on its own thread while the main thread takes in a
// bookmark-all of many rows built on a worker: the copy holds the bookmarks
// asked for before it, and the copying thread reads nothing that the main thread
// changes meanwhile (the ThreadSanitizer build reports a race otherwise).
TEST(ResultTableValue, ACopyMadeOnAnotherThreadWhileABookmarkAllLandsHoldsIt)
{
    test::QueuedMainThread queuedMainThread;
    const auto table = numberedTableWithoutDatabase(5000);

    table->selectAllInBackground(true, false, {});
    auto copy = std::async(std::launch::async, [&] { return table->makeCopy(); });
    ASSERT_TRUE(queuedMainThread.runUntil([&] {
        return table->selectedRowIDs().size() == 5000
               && copy.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    const auto copied = copy.get();
    EXPECT_EQ(copied->selectedRowIDs(), table->selectedRowIDs());
    EXPECT_TRUE(copied->isSelectAll());
    EXPECT_EQ(copied->rows(), table->rows());
}

TEST(ResultTableValue, EqualityAndHashFollowTheHeaders)
{
    auto service = std::make_shared<DatabaseService>();
    const ResultTable a(UUID(), "a", std::nullopt, {"x", "y"}, {test::makeRow("1", {})}, false, std::nullopt, service,
                        1);
    const ResultTable b(UUID(), "b", std::nullopt, {"x", "y"}, {}, true, std::nullopt, service, 0);
    const ResultTable c(UUID(), "a", std::nullopt, {"y", "x"}, {}, false, std::nullopt, service, 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<ResultTable>{}(a), std::hash<ResultTable>{}(b));
    EXPECT_FALSE(a == c);
}

TEST(ResultTableValue, SortedHeadersFollowPlainTextOrder)
{
    ResultTable table(UUID(), "t", std::nullopt, {"b", "B", "a", "e\u0301", "\u00e9"}, {}, false, std::nullopt,
                      std::make_shared<DatabaseService>(), 0);
    EXPECT_EQ(&table.withSortedHeaders(), &table);
    EXPECT_EQ(table.headers(), (std::vector<std::string>{"B", "a", "b", "e\u0301", "\u00e9"}));
}

} // namespace
} // namespace quarn
