#include "core/Models/ResultTable.h"
#include "core/Services/DatabaseService/tests/CaseDataTestSupport.h"
#include "core/tests/CapturedLog.h"
#include "testing/TemporaryDirectory.h"
#include "testing/Threads.h"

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

    // A table over the database of makeTable (made first when there is none)
    // and `service`, every row shown, its rows held by `gate` when there is one:
    // a bookmark-all of them is then built only once the gate opens.
    std::shared_ptr<ResultTable> makeHeldTable(int rowCount, const std::shared_ptr<const test::WorkerGate>& gate,
                                               std::shared_ptr<DatabaseServiceType> service)
    {
        if (dbURL_.empty())
            makeTable(rowCount);
        TableRows rows = resultTableRows(service_->loadSQLiteTableData(dbURL_, std::nullopt).get().rows);
        if (gate)
            rows = test::heldRows(rows, gate);
        auto table = std::make_shared<ResultTable>(UUID(), "Evidence", dbURL_, std::vector<std::string>{"Name", "Kind"},
                                                   rows, false, std::nullopt, std::move(service), rowCount);
        table->setFilteredRows(rows);
        return table;
    }

    // Runs the main thread's work until the database holds `expected`, for at most a minute; whether it did.
    bool storedEventually(const std::set<std::string>& expected)
    {
        return mainThread_.runUntil([&] { return storedBookmarks(dbURL_) == expected; }, std::chrono::seconds(60));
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

std::set<std::string> idsFrom(int first, int last)
{
    std::set<std::string> ids;
    for (int id = first; id <= last; ++id)
        ids.insert(std::to_string(id));
    return ids;
}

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

// Every bookmark change asked for while a bookmark-all of many rows is still
// being built returns at once and reads as before it; once the bookmark-all has
// been built, they are made after it in the order asked: in memory, in the
// database and in what their callers are told, on the main thread.
TEST_F(ResultTableWithDatabase, ChangesDuringABookmarkAllAreMadeAfterItInTheOrderAsked)
{
    const auto gate = std::make_shared<test::WorkerGate>();
    const auto table = makeHeldTable(1500, gate, service_);
    const TableRows rows = table->rows();
    std::vector<std::string> told;
    table->selectAllInBackground(true, true, [&] { told.push_back("all on"); });
    table->toggleSingleRow("5");
    table->setSingleRowSelected("7", false, [&](bool isSelected) { told.push_back(isSelected ? "7 on" : "7 off"); });
    table->setFilteredRows({rows.begin(), rows.begin() + 1200}); // "1" to "1200"
    table->selectAllInBackground(false, true, [&] { told.push_back("all off"); });
    table->setFilteredRows({rows.begin(), rows.begin() + 10});
    table->selectAll(true, true);
    table->toggleSingleRow("3");
    table->setSelectedRowIDs({"3", "1500"});
    EXPECT_TRUE(table->selectedRowIDs().empty()) << "a change was made before the bookmark-all";
    EXPECT_TRUE(told.empty());
    EXPECT_FALSE(gate->timedOut()) << "a change waited for the bookmark-all";

    gate->open();
    ASSERT_TRUE(mainThread_.runUntil([&] { return told.size() == 3 && table->selectedRowIDs().size() == 2; }));
    EXPECT_EQ(told, (std::vector<std::string>{"all on", "7 off", "all off"}));
    EXPECT_EQ(table->selectedRowIDs(), (std::set<std::string>{"3", "1500"}));
    // Every change but the last, which sets the bookmarks in memory only, wrote the rows it changed.
    auto stored = idsFrom(1, 10);
    stored.erase("3");
    stored.merge(idsFrom(1201, 1500));
    table->waitUntilWrittenToDatabase();
    EXPECT_EQ(storedBookmarks(dbURL_), stored);
}

// Dropping the last reference to a table while a bookmark-all is still being
// built, with a row's change queued behind it, does not wait for them: both are
// made on, the callers hear of them on the main thread, and the database holds
// them once the writes end.
TEST_F(ResultTableWithDatabase, DroppingATableNeverWaitsForItsBookmarkChanges)
{
    const auto gate = std::make_shared<test::WorkerGate>();
    auto building = makeHeldTable(1500, gate, service_);
    std::vector<std::string> told;
    building->selectAllInBackground(true, true, [&] { told.push_back("all on"); });
    building->setSingleRowSelected("7", false, [&](bool isSelected) { told.push_back(isSelected ? "7 on" : "7 off"); });
    building.reset();
    EXPECT_FALSE(gate->timedOut()) << "dropping the table waited for its bookmark-all";
    gate->open();
    ASSERT_TRUE(mainThread_.runUntil([&] { return told.size() == 2; }));
    EXPECT_EQ(told, (std::vector<std::string>{"all on", "7 off"}));
    auto allBut7 = idsFrom(1, 1500);
    allBut7.erase("7");
    EXPECT_TRUE(storedEventually(allBut7));
}

// Dropping the last reference to a table while its bookmark write runs returns
// at once; the write goes on, and stores every bookmark once released.
TEST_F(ResultTableWithDatabase, DroppingATableNeverWaitsForItsBookmarkWrite)
{
    const auto blocking = std::make_shared<test::BlockingDatabaseService>();
    auto writing = makeHeldTable(1500, nullptr, blocking);
    writing->selectAllInBackground(true, true, {});
    ASSERT_TRUE(mainThread_.runUntil([&] { return writing->selectedRowIDs().size() == 1500; }));
    ASSERT_TRUE(blocking->waitUntilWriting());
    writing.reset();
    EXPECT_TRUE(blocking->isHolding()) << "dropping the table waited for its write";
    blocking->release();
    EXPECT_TRUE(storedEventually(idsFrom(1, 1500)));
}

// Tables that are only made, copied and dropped start no thread: each queue of
// a table (its search queue, selection worker and write queue) starts with its
// first task. A write queued by a table that has gone is still stored as the
// program ends (which waits for it as finishLingeringQueues does here).
TEST_F(ResultTableWithDatabase, IdleTablesHoldNoThreadsAndAGoneTablesWriteIsStoredAtTheEnd)
{
    const std::size_t threadsBefore = testing::threadCountOfThisProcess();
    std::vector<std::shared_ptr<ResultTable>> tables;
    for (int index = 0; index < 100; ++index) {
        tables.push_back(numberedTableWithoutDatabase(10));
        tables.push_back(tables.back()->makeCopy());
    }
    EXPECT_LE(testing::threadCountOfThisProcess(), threadsBefore) << "idle tables hold threads";
    tables.clear();
    EXPECT_LE(testing::threadCountOfThisProcess(), threadsBefore) << "dropping idle tables started threads";

    const auto blocking = std::make_shared<test::BlockingDatabaseService>();
    auto writing = makeHeldTable(3, nullptr, blocking);
    writing->toggleSingleRow("2");
    ASSERT_TRUE(blocking->waitUntilWriting());
    writing.reset();
    std::thread releasing([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        blocking->release();
    });
    SerialQueue::finishLingeringQueues();
    EXPECT_EQ(storedBookmarks(dbURL_), (std::set<std::string>{"2"})) << "the program ended before the write";
    releasing.join();
}

// A count of shown bookmarks follows every change asked for before it, however
// few rows it counts: behind a bookmark-all of more rows than are changed at
// once, and a row's change, a count of 10 or 1000 rows waits for both, and is
// told on the main thread. With nothing in flight, a few rows are counted at once.
TEST_F(ResultTableWithDatabase, ACountOfFewShownRowsFollowsTheChangesInFlight)
{
    const auto gate = std::make_shared<test::WorkerGate>();
    const auto table = makeHeldTable(1500, gate, service_);
    const TableRows rows = table->rows();
    std::vector<std::size_t> counts;
    const auto countFirst = [&](std::size_t shown) {
        table->countSelectedRows(std::make_shared<const TableRows>(rows.begin(), rows.begin() + shown),
                                 [&](std::size_t count) { counts.push_back(count); });
    };
    table->selectAllInBackground(true, false, {});
    table->toggleSingleRow("3");
    countFirst(10);
    countFirst(TableDataType::largestRowCountFilteredAtOnce);
    EXPECT_TRUE(counts.empty()) << "counted before the changes asked for before it landed";
    EXPECT_FALSE(gate->timedOut()) << "a count waited for the bookmark-all";

    gate->open();
    ASSERT_TRUE(mainThread_.runUntil([&] { return counts.size() == 2; }));
    EXPECT_EQ(counts, (std::vector<std::size_t>{9, 999}));
    EXPECT_EQ(table->selectedRowIDs().size(), 1499u);

    countFirst(10);
    EXPECT_EQ(counts, (std::vector<std::size_t>{9, 999, 9})) << "a count with nothing in flight waited";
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
    table->waitUntilWrittenToDatabase(); // the worker's last word reaches this test's main thread, not the next one's
    queuedMainThread.drain();
}

// A copy taken on another thread while the main thread runs nothing, with a
// bookmark-all still to land and then with none: it never waits for the main
// thread, and holds the bookmarks asked for before it.
TEST(ResultTableValue, ACopyOnAnotherThreadNeverWaitsForTheMainThread)
{
    test::QueuedMainThread queuedMainThread;
    const auto table = numberedTableWithoutDatabase(5000);
    const auto copiesAlone = [&](std::size_t expected) {
        auto copy = std::async(std::launch::async, [&] { return table->makeCopy(); });
        const bool copiedAlone = copy.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        // Lets a copy that waits for the main thread end, so the test fails instead of hanging.
        ASSERT_TRUE(queuedMainThread.runUntil([&] {
            return copy.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        }));
        EXPECT_TRUE(copiedAlone) << "the copy waited for the main thread";
        EXPECT_EQ(copy.get()->selectedRowIDs().size(), expected);
    };
    table->selectAllInBackground(true, false, {});
    copiesAlone(5000);
    ASSERT_TRUE(queuedMainThread.runUntil([&] { return table->selectedRowIDs().size() == 5000; }));
    table->toggleSingleRow("7");
    copiesAlone(4999);
    table->waitUntilWrittenToDatabase(); // the worker's last word reaches this test's main thread, not the next one's
    queuedMainThread.drain();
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
