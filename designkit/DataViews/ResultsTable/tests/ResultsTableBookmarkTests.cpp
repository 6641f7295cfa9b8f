// Bookmarks made through the results table: the rows change in memory at once,
// the case database is written on the table's write queue in the order of the
// changes, and a write that fails is logged.

#include "designkit/DataViews/ResultsTable/QuarnNSTableViewController.h"
#include "designkit/DataViews/ResultsTable/QuarnNSCheckbox.h"
#include "designkit/DataViews/ResultsTable/tests/ResultsTableTestSupport.h"

#include "core/Qt/QtMainThreadExecutor.h"
#include "core/tests/CapturedLog.h"
#include "testing/TemporaryDirectory.h"

#include <SQLiteCpp/Database.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace quarn::kit {
namespace {

std::set<std::string> idsFrom(int first, int last)
{
    std::set<std::string> ids;
    for (int id = first; id <= last; ++id)
        ids.insert(std::to_string(id));
    return ids;
}

// What the delegate heard of bookmarks, in order: row clicks select rows too, and it hears those as well.
std::vector<std::string> bookmarkEvents(const RecordingDelegate& delegate)
{
    std::vector<std::string> events;
    std::copy_if(delegate.events.begin(), delegate.events.end(), std::back_inserter(events),
                 [](const std::string& event) { return event.starts_with("all ") || event.starts_with("toggle "); });
    return events;
}

// Runs the event loop until `done` holds, for at most a minute.
bool waitFor(const std::function<bool()>& done)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < 60'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

using quarn::test::WorkerGate;

// A case table of `rowCount` rows named `name`, whose bookmark-all is built on a worker held by `gate`.
std::shared_ptr<ResultTable> makeHeldTable(const std::filesystem::path& folder, int rowCount, const std::string& name,
                                           const std::shared_ptr<DatabaseService>& service,
                                           const std::shared_ptr<const WorkerGate>& gate)
{
    const auto stored = makeCaseTable(folder, rowCount, service);
    const TableRows rows = quarn::test::heldRows(stored->rows(), gate);
    auto table = std::make_shared<ResultTable>(UUID(), name, stored->dbURL(), stored->headers(), rows, false,
                                               std::nullopt, service, rowCount);
    table->setFilteredRows(std::move(rows));
    return table;
}

class ResultsTableBookmarkTest : public ::testing::Test {
protected:
    void make(std::shared_ptr<TableDataType> table, std::weak_ptr<QuarnTableViewDelegate> delegate = {})
    {
        controller = std::make_unique<QuarnNSTableViewController>(
            std::move(table), std::move(delegate), "", false, std::nullopt, std::nullopt,
            std::nullopt, QuarnNSTableMenuAction::allMenuOptions(), true,
            [](std::chrono::milliseconds, std::function<void()>) {});
        QCoreApplication::processEvents();
    }

    testing::TemporaryDirectory folder;
    std::shared_ptr<DatabaseService> service = std::make_shared<DatabaseService>();
    std::unique_ptr<QuarnNSTableViewController> controller;
};

TEST_F(ResultsTableBookmarkTest, MemoryChangesAtOnceAndTheDatabaseFollowsInOrder)
{
    const auto table = makeCaseTable(folder.path(), 40, service);
    make(table);
    const TableRow fifth = table->filteredRows()[4];
    {
        // Another connection holds the database: its writes wait, the window does not.
        SQLite::Database reader(table->dbURL()->string(), SQLite::OPEN_READONLY);
        reader.exec("BEGIN");
        SQLite::Statement read(reader, "SELECT * FROM \"Evidence\"");
        ASSERT_TRUE(read.executeStep());

        controller->selectAllRows(true);
        QCoreApplication::processEvents();
        EXPECT_EQ(table->selectedRowIDs(), idsFrom(1, 40));
        EXPECT_TRUE(controller->headerCheckbox()->isChecked());

        controller->handleRowCheckboxToggle("5", true, fifth);
        QCoreApplication::processEvents();
        EXPECT_FALSE(table->selectedRowIDs().contains("5"));
        EXPECT_FALSE(controller->headerCheckbox()->isChecked());

        controller->selectAllRows(false);
        controller->handleRowCheckboxToggle("5", false, fifth);
        QCoreApplication::processEvents();
        EXPECT_EQ(table->selectedRowIDs(), (std::set<std::string>{"5"}));

        table->setFilteredRows({table->rows().begin() + 2, table->rows().begin() + 12}); // "3" to "12"
        controller->selectAllRows(true);
        QCoreApplication::processEvents();
        EXPECT_EQ(table->selectedRowIDs(), idsFrom(3, 12));
        EXPECT_FALSE(table->isSelectAll());
        read.reset();
        reader.exec("COMMIT");
    }
    table->waitUntilWrittenToDatabase();
    EXPECT_EQ(quarn::test::storedBookmarks(*table->dbURL()), table->selectedRowIDs());
}

// More shown rows than are filtered at once: the new bookmarks are built in the
// background. Each request takes the rows shown when it was made, whatever sort
// or search is still running, and a bookmark toggled right after it lands after
// it: in memory, in the database and in what the delegate hears.
TEST_F(ResultsTableBookmarkTest, ManyShownRowsAreBookmarkedExactlyAndInTheOrderAsked)
{
    const auto table = makeCaseTable(folder.path(), 1500, service);
    const auto delegate = std::make_shared<RecordingDelegate>();
    make(table, delegate);
    const TableRows shown(table->rows().begin() + 100, table->rows().begin() + 1300); // "101" to "1300"
    table->setFilteredRows(shown);
    auto expected = idsFrom(101, 1300);

    controller->selectAllRows(true);
    controller->handleRowCheckboxToggle("150", true, table->rows()[149]);
    ASSERT_TRUE(waitFor([&] { return delegate->events.size() == 2; }));
    expected.erase("150");
    EXPECT_EQ(table->selectedRowIDs(), expected);
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"all on", "toggle 150 off"}));
    EXPECT_FALSE(table->isSelectAll());
    EXPECT_FALSE(controller->headerCheckbox()->isChecked());

    // A background sort whose result is not shown yet (the test's scheduler holds it back).
    controller->sortRows("Size", SortDirection::descending);
    ASSERT_TRUE(controller->isLoading());
    controller->selectAllRows(false);
    ASSERT_TRUE(waitFor([&] { return delegate->events.size() == 3; }));
    EXPECT_EQ(table->selectedRowIDs(), std::set<std::string>{});
    EXPECT_EQ(table->filteredRows(), shown);

    // A search over all rows asked for right after: its rows may come on show
    // before the new bookmarks are swapped in or after.
    controller->selectAllRows(true);
    controller->performFiltering("Item 12", false, std::nullopt, std::nullopt);
    ASSERT_TRUE(waitFor([&] { return delegate->events.size() == 4 && table->filteredRows() != shown; }));
    EXPECT_EQ(table->selectedRowIDs(), idsFrom(101, 1300));
    EXPECT_EQ(delegate->events.back(), "all on");
    EXPECT_FALSE(controller->headerCheckbox()->isChecked()); // row "13" is shown now, not bookmarked

    table->waitUntilWrittenToDatabase();
    EXPECT_EQ(quarn::test::storedBookmarks(*table->dbURL()), table->selectedRowIDs());
}

// A click on a row's box while a bookmark-all or remove-all of many rows is
// still being built: the change asked for first lands first, then the click
// leaves the row as the opposite of what its box showed, and the delegate hears
// the row's resulting state. The queued main thread holds the worker's result
// back until after the click.
TEST_F(ResultsTableBookmarkTest, AClickOnABoxWhileAllRowsChangeLeavesTheRowAsTheBoxAsked)
{
    for (const bool bookmarkAll : {true, false}) {
        SCOPED_TRACE(bookmarkAll ? "bookmark all" : "remove all");
        const auto tableFolder = folder.path() / (bookmarkAll ? "all" : "none");
        std::filesystem::create_directories(tableFolder);
        const auto table = makeCaseTable(tableFolder, 1500, service);
        if (!bookmarkAll)
            table->selectAll(true, true);
        const auto delegate = std::make_shared<RecordingDelegate>();
        make(table, delegate);
        controller->resize(600, 400);
        controller->show();
        QCoreApplication::processEvents();

        const QtMainThreadAfterwards restore;
        quarn::test::QueuedMainThread queuedMainThread;
        controller->selectAllRows(bookmarkAll);
        QCoreApplication::processEvents(); // the worker builds the new bookmarks
        const QModelIndex box = controller->model().index(2, 0);
        const std::string id = table->filteredRows()[2]->id();
        ASSERT_EQ(box.data(Qt::CheckStateRole).value<Qt::CheckState>(), bookmarkAll ? Qt::Unchecked : Qt::Checked);
        auto* tableView = controller->tableView();
        QTest::mouseClick(tableView->viewport(), Qt::LeftButton, {}, bookmarkBoxRect(tableView->visualRect(box)).center());
        QCoreApplication::processEvents();
        ASSERT_TRUE(queuedMainThread.runUntil([&] { return bookmarkEvents(*delegate).size() == 2; }));

        EXPECT_EQ(table->selectedRowIDs().contains(id), bookmarkAll);
        EXPECT_EQ(table->selectedRowIDs().size(), bookmarkAll ? 1500u : 0u);
        EXPECT_EQ(box.data(Qt::CheckStateRole).value<Qt::CheckState>(), bookmarkAll ? Qt::Checked : Qt::Unchecked);
        EXPECT_EQ(bookmarkEvents(*delegate), (std::vector<std::string>{bookmarkAll ? "all on" : "all off",
                                                                       "toggle " + id + (bookmarkAll ? " on" : " off")}));
        table->waitUntilWrittenToDatabase();
        EXPECT_EQ(quarn::test::storedBookmarks(*table->dbURL()), table->selectedRowIDs());
    }
}

// A click on a row's box while a bookmark-all of many rows is still being built
// does not wait for it: the box shows the state asked for at once, while the
// bookmarks, the database and the delegate wait for the bookmark-all. Once it
// lands, the clicks follow it in the order made: a box clicked twice ends as
// the second click asked, in memory, in the database and in what the delegate
// hears.
TEST_F(ResultsTableBookmarkTest, AClickDuringABookmarkAllShowsAtOnceAndLandsAfterIt)
{
    const auto gate = std::make_shared<WorkerGate>();
    const auto table = makeHeldTable(folder.path(), 1500, "Evidence", service, gate);
    const auto delegate = std::make_shared<RecordingDelegate>();
    make(table, delegate);
    controller->resize(600, 400);
    controller->show();
    QCoreApplication::processEvents();

    controller->selectAllRows(true);
    QCoreApplication::processEvents(); // the worker starts, and waits at the gate
    const QModelIndex box = controller->model().index(2, 0);
    const std::string id = table->filteredRows()[2]->id();
    auto* tableView = controller->tableView();
    const auto clickTheBox = [&] {
        QTest::mouseClick(tableView->viewport(), Qt::LeftButton, {},
                          bookmarkBoxRect(tableView->visualRect(box)).center());
        QCoreApplication::processEvents(); // the click is handled
    };
    clickTheBox();
    EXPECT_EQ(box.data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
    clickTheBox();
    EXPECT_EQ(box.data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
    EXPECT_TRUE(table->selectedRowIDs().empty()) << "the clicks waited for the bookmark-all";
    EXPECT_TRUE(bookmarkEvents(*delegate).empty());

    gate->open();
    ASSERT_TRUE(waitFor([&] { return bookmarkEvents(*delegate).size() == 3; }));
    EXPECT_EQ(bookmarkEvents(*delegate),
              (std::vector<std::string>{"all on", "toggle " + id + " on", "toggle " + id + " off"}));
    auto expected = idsFrom(1, 1500);
    expected.erase(id);
    EXPECT_EQ(table->selectedRowIDs(), expected);
    EXPECT_EQ(box.data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
    EXPECT_FALSE(controller->headerCheckbox()->isChecked());
    table->waitUntilWrittenToDatabase();
    EXPECT_EQ(quarn::test::storedBookmarks(*table->dbURL()), expected);
}

// In a window, every other bookmark change asked for while a bookmark-all of
// many rows is still being built (a remove-all and a second bookmark-all by
// their keys, a click on a box, another table handed in and the first one
// let go) is queued behind it: the window never waits for the worker, and the
// changes land in the order asked, in the database and in what the delegate
// hears, also once the table has gone.
TEST_F(ResultsTableBookmarkTest, ChangesDuringABookmarkAllWaitInLineNotInTheWindow)
{
    const auto gate = std::make_shared<WorkerGate>();
    auto table = makeHeldTable(folder.path(), 1500, "Evidence", service, gate);
    const auto delegate = std::make_shared<RecordingDelegate>();
    make(table, delegate);
    controller->resize(600, 400);
    controller->show();
    QCoreApplication::processEvents();
    auto* tableView = controller->tableView();
    tableView->selectRow(0); // the keys act on the selected row
    const auto press = [&](Qt::Key key) {
        QTest::keyClick(tableView, key, Qt::ControlModifier);
        QCoreApplication::processEvents();
    };
    press(Qt::Key_B); // the bookmark-all, built on the worker, which waits at the gate
    press(Qt::Key_R);
    press(Qt::Key_B);
    const QModelIndex box = controller->model().index(2, 0);
    const std::string id = table->filteredRows()[2]->id();
    QTest::mouseClick(tableView->viewport(), Qt::LeftButton, {}, bookmarkBoxRect(tableView->visualRect(box)).center());
    QCoreApplication::processEvents();
    EXPECT_EQ(box.data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked) << "the box shows its click at once";

    const auto dbURL = *table->dbURL();
    const auto other = makeData(3);
    controller->setData(other);
    const std::weak_ptr<ResultTable> gone = table;
    table.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_FALSE(gate->timedOut()) << "the window waited for the bookmark-all";
    EXPECT_TRUE(bookmarkEvents(*delegate).empty());

    gate->open();
    ASSERT_TRUE(waitFor([&] { return bookmarkEvents(*delegate).size() == 4; }));
    EXPECT_EQ(bookmarkEvents(*delegate), (std::vector<std::string>{"all on", "all off", "all on", "toggle " + id + " on"}));
    EXPECT_EQ(std::set<std::string>(delegate->tableNames.begin(), delegate->tableNames.end()),
              std::set<std::string>{"Evidence"});
    SerialQueue::finishLingeringQueues(); // the gone table's writes, as the program would at its end
    EXPECT_EQ(quarn::test::storedBookmarks(dbURL), idsFrom(1, 1500));
    EXPECT_TRUE(other->selectedRowIDs().empty());
    EXPECT_FALSE(controller->headerCheckbox()->isChecked());
}

// Another table handed in while a bookmark-all of the first one is still being
// built: it lands on the first table, the delegate hears it with that table's
// name, and the table on show keeps its own bookmarks.
TEST_F(ResultsTableBookmarkTest, AfterASwapTheDelegateHearsTheNameOfTheTableAsked)
{
    const auto gate = std::make_shared<WorkerGate>();
    const auto big = makeHeldTable(folder.path(), 1500, "big", service, gate);
    const auto delegate = std::make_shared<RecordingDelegate>();
    make(big, delegate);
    controller->selectAllRows(true);
    QCoreApplication::processEvents();

    const auto other = makeData(3);
    other->setName("OtherTable");
    controller->setData(other);
    gate->open();
    ASSERT_TRUE(waitFor([&] { return !delegate->events.empty(); }));
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"all on"}));
    EXPECT_EQ(delegate->tableNames, (std::vector<std::string>{"big"}));
    EXPECT_EQ(big->selectedRowIDs().size(), 1500u);
    EXPECT_TRUE(other->selectedRowIDs().empty());
    QCoreApplication::processEvents();
    EXPECT_FALSE(controller->model().isRowBookmarked(0));
    EXPECT_FALSE(controller->headerCheckbox()->isChecked());
}

// A host that set no main thread of its own: the kit makes Qt's event loop the
// core's main thread, so a bookmark-all built on the worker is swapped in, and
// the delegate told, on the main thread.
TEST_F(ResultsTableBookmarkTest, WithoutAMainThreadOfTheHostsTheWorkersResultIsAppliedOnTheMainThread)
{
    const QtMainThreadAfterwards restore;
    mainThread::setExecutor(nullptr);
    const auto table = makeCaseTable(folder.path(), 1500, service);
    class ThreadRecordingDelegate : public QuarnTableViewDelegate {
    public:
        void didToggleSingleRow(const TableRowRenderable&, bool, const std::string&) override {}
        void didToggleSelectAll(const std::string&, bool) override
        {
            onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            told = true;
        }
        void didPerformAction(QuarnNSTableMenuActionType, const TableRowRenderable&, const std::string&) override {}
        std::atomic<bool> onMainThread = false;
        std::atomic<bool> told = false;
    };
    const auto delegate = std::make_shared<ThreadRecordingDelegate>();
    make(table, delegate);
    std::atomic<bool> swappedInOnMainThread = false;
    const auto swaps = table->selectedRowIDsPublisher().subscribe([&](const auto&) {
        swappedInOnMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    });

    controller->selectAllRows(true);
    ASSERT_TRUE(waitFor([&] { return delegate->told.load(); }));
    EXPECT_TRUE(delegate->onMainThread);
    EXPECT_TRUE(swappedInOnMainThread);
    EXPECT_EQ(table->selectedRowIDs().size(), 1500u);
}

TEST_F(ResultsTableBookmarkTest, AFailedWriteIsLoggedAndTheBookmarksStayInMemory)
{
    const auto table = makeCaseTable({}, 3, service);
    make(table);
    const auto logBefore = quarn::testing::capturedLog().size();
    controller->selectAllRows(true);
    QCoreApplication::processEvents();
    table->waitUntilWrittenToDatabase();
    EXPECT_EQ(table->selectedRowIDs(), idsFrom(1, 3));
    const auto log = quarn::testing::capturedLog().substr(logBefore);
    EXPECT_NE(log.find("Error updateFilteredRowsSelectionInDB Database path is invalid or nil."), std::string::npos)
        << log;
}

TEST_F(ResultsTableBookmarkTest, ARefreshRedecidesTheHeaderOnlyWhenBookmarksChangedSince)
{
    const auto data = makeData(4);
    make(data);
    controller->performFiltering("Item", false, std::nullopt, std::nullopt);
    controller->selectAllRows(true);
    QCoreApplication::processEvents();
    ASSERT_TRUE(controller->headerCheckbox()->isChecked());

    // The refresh that follows a bookmark keeps the header as the bookmark left it.
    controller->performFiltering("Item", false, std::nullopt, std::nullopt);
    EXPECT_TRUE(controller->headerCheckbox()->isChecked());

    // A bookmark changed outside the table is seen by the next refresh.
    data->toggleSingleRow("id2");
    controller->performFiltering("Item", false, std::nullopt, std::nullopt);
    EXPECT_FALSE(controller->headerCheckbox()->isChecked());
}

} // namespace
} // namespace quarn::kit
