// Sorting, filtering, bookmarking, opening, swapping and scrolling a results
// table of a case database (100 000 rows, or as many as the first argument says), with the
// longest time the main thread went without handling events and the processor
// time it used within that gap. Each sort is timed next to SQLite's ORDER BY of
// the same column. Prints one "<figure> <value>" line per figure. A step whose
// precondition does not hold when it acts (a bookmark-all that has already
// landed, a write that has already ended) is named on standard error and the
// benchmark exits with status 1.

#include "designkit/DataViews/ResultsTable/QuarnNSCheckbox.h"
#include "designkit/DataViews/ResultsTable/QuarnTableView.h"
#include "designkit/DataViews/ResultsTable/ResultsTableSorting.h"

#include "core/Qt/QtMainThreadExecutor.h"
#include "designkit/DataViews/ResultsTable/tests/ResultsTableTestSupport.h"
#include "testing/StallMeter.h"

#include <sqlite3.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace quarn;
using namespace quarn::kit;
using quarn::testing::StallMeter;

namespace {

// Runs the event loop until `done` holds; how long it took.
qint64 runUntil(const std::function<bool()>& done)
{
    // The loop waits for events between checks, so the main thread's processor
    // time is the table's work, not this loop's.
    QElapsedTimer elapsed;
    elapsed.start();
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(1);
    if (!done())
        loop.exec();
    return elapsed.elapsed();
}

// The resident memory of this process, now and at its peak, in MiB.
double memoryMiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field))
            return std::atof(line.c_str() + std::string_view(field).size()) / 1024.0;
    return 0;
}

// The rows of the case table "Evidence" in `file` whose "Bookmarked" column holds 1,
// read through a connection of our own; -1 when it cannot be read.
long long storedBookmarkCount(const std::string& file)
{
    sqlite3* database = nullptr;
    long long count = -1;
    if (sqlite3_open_v2(file.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(database, 10'000);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(database, "SELECT COUNT(*) FROM \"Evidence\" WHERE \"Bookmarked\" = 1", -1,
                               &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(database);
    return count;
}

// Clears every stored bookmark of the case table through a connection of our own.
void clearStoredBookmarks(const std::string& file)
{
    sqlite3* database = nullptr;
    sqlite3_open_v2(file.c_str(), &database, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(database, 10'000);
    sqlite3_exec(database, "UPDATE \"Evidence\" SET \"Bookmarked\" = 0", nullptr, nullptr, nullptr);
    sqlite3_close(database);
}

// Names a precondition that did not hold when its step acted.
bool holds(bool condition, const char* step, const char* what)
{
    if (!condition)
        std::fprintf(stderr, "benchmark: %s: %s\n", step, what);
    return condition;
}

// Seconds SQLite takes to give the record numbers of the table in the order of `orderBy`.
double sqliteOrder(const std::string& file, const std::string& orderBy)
{
    sqlite3* database = nullptr;
    sqlite3_open_v2(file.c_str(), &database, SQLITE_OPEN_READONLY, nullptr);
    QElapsedTimer elapsed;
    elapsed.start();
    const std::string sql = "SELECT \"Record No.\" FROM \"Evidence\" ORDER BY " + orderBy;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(database, sql.c_str(), -1, &statement, nullptr);
    std::size_t bytes = 0;
    while (sqlite3_step(statement) == SQLITE_ROW)
        bytes += static_cast<std::size_t>(sqlite3_column_bytes(statement, 0));
    sqlite3_finalize(statement);
    const double seconds = static_cast<double>(elapsed.nsecsElapsed()) / 1e9;
    sqlite3_close(database);
    if (bytes == 0)
        std::fprintf(stderr, "benchmark: SQLite gave no rows for %s\n", sql.c_str());
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QtMainThreadExecutor::install();
    const std::size_t rowCount = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100'000;
    std::printf("rows %zu\n", rowCount);
    const QTemporaryDir folder;
    const auto service = std::make_shared<DatabaseService>();
    const double before = memoryMiB("VmRSS:");
    auto data = makeCaseTable(folder.path().toStdString(), static_cast<int>(rowCount), service);
    std::printf("table_made_rss_mib %.1f\nrss_before_mib %.1f\n", memoryMiB("VmRSS:"), before);
    data->setFilteredRows({});
    Binding<std::string> searchText;
    Binding<bool> isDateFilterEnabled;
    Binding<std::optional<Date>> startDate;
    Binding<std::optional<Date>> endDate;
    QuarnTableView view(data, searchText, isDateFilterEnabled, startDate, endDate, {}, std::nullopt,
                        QuarnNSTableMenuAction::allMenuOptions(), true);
    view.resize(1000, 700);
    view.show();
    auto* controller = view.tableViewController();
    StallMeter meter;
    double processorAtReset = StallMeter::processorMilliseconds();
    const auto reset = [&] {
        meter.reset();
        processorAtReset = StallMeter::processorMilliseconds();
    };
    // "<step>_ms", "<step>_stall_ms", "<step>_stall_cpu_ms" and "<step>_cpu_ms":
    // the step's time, its longest main-thread stall, the processor time the
    // main thread used in that stall and over the whole step.
    const auto report = [&](const char* step, qint64 milliseconds) {
        std::printf("%s_ms %lld\n%s_stall_ms %lld\n%s_stall_cpu_ms %.1f\n%s_cpu_ms %.1f\n", step,
                    static_cast<long long>(milliseconds), step, static_cast<long long>(meter.longest()), step,
                    meter.busiest(), step, StallMeter::processorMilliseconds() - processorAtReset);
        std::fflush(stdout);
        reset();
    };
    runUntil([&] { return data->filteredRows().size() == rowCount && !controller->isLoading(); });
    reset();

    searchText.set("Item 4");
    report("filter", runUntil([&] { return data->filteredRows().size() < rowCount && !controller->isLoading(); }));
    searchText.set("");
    report("filter_cleared", runUntil([&] { return data->filteredRows().size() == rowCount; }));

    // A sort through the table, less its fixed delay before the result is shown,
    // then SQLite's ORDER BY of the same values: sizes "N KB" are whole KB, which
    // CAST reads by dropping the unit, and the dates are ISO, which julianday reads.
    const auto delay = QuarnNSTableViewController::sortResultDelay.count();
    struct SortStep {
        const char* name;
        const char* column;
        const char* orderBy;
    };
    for (const auto& step : {SortStep{"sort_size", "Size", "CAST(\"Size\" AS INTEGER) DESC"},
                             SortStep{"sort_date", "Modified", "julianday(\"Modified\") DESC"}}) {
        controller->tableView()->horizontalHeader()->setSortIndicator(*controller->model().columnIndex(step.column),
                                                                       Qt::DescendingOrder);
        QCoreApplication::processEvents();
        const qint64 total = runUntil([&] { return !controller->isLoading(); });
        report(step.name, total);
        const double ours = static_cast<double>(total - delay) / 1e3;
        const double reference = sqliteOrder(data->dbURL()->string(), step.orderBy);
        // The sort alone, on this thread: what the table adds is handing the rows over and back.
        QElapsedTimer alone;
        alone.start();
        const auto sorted = kit::sortRows(data->filteredRows(), step.column, SortDirection::descending,
                                          EmptyCells::first);
        const double sortAlone = static_cast<double>(alone.nsecsElapsed()) / 1e9;
        std::printf("%s_less_delay_s %.3f\n%s_sqlite_order_by_s %.3f\n%s_ratio %.2f\n%s_sortrows_alone_s %.3f\n",
                    step.name, ours, step.name, reference, step.name, ours / reference, step.name, sortAlone);
        reset();
    }

    // Bookmarks change in memory at once; the database is written on the table's write queue.
    const auto reportWritten = [&](const char* what) {
        auto written = std::async(std::launch::async, [&] { data->waitUntilWrittenToDatabase(); });
        report(what, runUntil([&] { return written.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    };
    controller->selectAllRows(true);
    report("bookmark_all", runUntil([&] { return data->selectedRowIDs().size() == rowCount; }));
    reportWritten("bookmark_all_stored");
    const std::string middle = std::to_string(rowCount / 2);
    controller->handleRowCheckboxToggle(middle, true, data->filteredRows()[rowCount / 2 - 1]);
    report("remove_one_bookmark", runUntil([&] { return !data->selectedRowIDs().contains(middle); }));
    reportWritten("remove_one_bookmark_stored");
    controller->selectAllRows(false);
    report("remove_all_bookmarks", runUntil([&] { return data->selectedRowIDs().empty(); }));
    reportWritten("remove_all_bookmarks_stored");

    // A click on a row's box while a bookmark-all is still being built: the box
    // shows the state asked for at once and the row's change lands after the
    // bookmark-all, without the main thread waiting for the worker. The step
    // proves that only when the bookmark-all was still to land once the click
    // had been handled, so it fails otherwise.
    controller->selectAllRows(true);
    QCoreApplication::processEvents(); // the bookmark-all starts on its worker
    auto* rowsView = controller->tableView();
    const QModelIndex firstBox = controller->model().index(0, 0);
    reset();
    QTest::mouseClick(rowsView->viewport(), Qt::LeftButton, {}, bookmarkBoxRect(rowsView->visualRect(firstBox)).center());
    QCoreApplication::processEvents(); // the click is handled
    const bool bookmarkAllWasPending = data->selectedRowIDs().empty();
    const bool boxShowsTheClick = firstBox.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
    report("bookmark_click", runUntil([&] { return data->selectedRowIDs().size() == rowCount; }));
    std::printf("bookmark_click_during_bookmark_all %d\nbookmark_click_box_at_once %d\n", bookmarkAllWasPending ? 1 : 0,
                boxShowsTheClick ? 1 : 0);
    if (!bookmarkAllWasPending || !boxShowsTheClick) {
        std::fprintf(stderr, "benchmark: the click %s\n",
                     bookmarkAllWasPending ? "did not show on its box at once" : "came after the bookmark-all had landed");
        return 1;
    }
    reportWritten("bookmark_click_stored");

    // Another table of the same rows, all on show as a case hands them over.
    const auto anotherTable = [&](const char* name) {
        auto table = std::make_shared<ResultTable>(UUID(), name, data->dbURL(), data->headers(), data->rows(), false,
                                                   std::set<std::string>{}, service, data->rowCount());
        table->setFilteredRows(table->rows());
        return table;
    };
    const auto opened = anotherTable("Opened");
    const auto swapped = anotherTable("Swapped");
    // A step ends once its rows are on show, and the event loop has then run
    // idle a while, so work it queued counts in its stall.
    const auto shows = [&](QuarnTableView& shown, const std::shared_ptr<ResultTable>& table, const QElapsedTimer& since) {
        runUntil([&] {
            auto* on = shown.tableViewController();
            return on->data() == table && on->model().rowCount() == static_cast<int>(rowCount) && !on->isLoading();
        });
        const qint64 took = since.elapsed();
        QElapsedTimer idle;
        idle.start();
        runUntil([&] { return idle.elapsed() >= 300; });
        return took;
    };
    reset();
    QElapsedTimer opening;
    opening.start();
    auto second = std::make_unique<QuarnTableView>(opened, searchText, isDateFilterEnabled, startDate, endDate,
                                                   std::weak_ptr<QuarnTableViewDelegate>{}, std::nullopt,
                                                   QuarnNSTableMenuAction::allMenuOptions(), true);
    second->resize(1000, 700);
    second->show();
    report("open", shows(*second, opened, opening));
    QElapsedTimer swapping;
    swapping.start();
    second->setData(swapped);
    report("swap", shows(*second, swapped, swapping));
    second.reset();
    reset();

    // Every other bookmark change asked for while a bookmark-all of every row,
    // asked for from none, is still being built: a second bookmark-all, a
    // remove-all, new bookmarks and one row's toggle. The figure is the longest
    // stall of the four, each until it has landed after the bookmark-all.
    const std::string dbFile = data->dbURL()->string();
    bool preconditionsHeld = true;
    {
        const auto building = anotherTable("Building");
        struct ChangeDuringBulk {
            const char* name;
            std::function<void(bool& landed)> change;
            std::function<bool()> landedWhen;
        };
        bool changeLanded = false;
        const std::vector<ChangeDuringBulk> changes{
            {"bookmark_all_again",
             [&](bool& landed) { building->selectAllInBackground(true, false, [&landed] { landed = true; }); },
             [&] { return changeLanded && building->selectedRowIDs().size() == rowCount; }},
            {"remove_all",
             [&](bool& landed) { building->selectAllInBackground(false, false, [&landed] { landed = true; }); },
             [&] { return changeLanded && building->selectedRowIDs().empty(); }},
            {"set_bookmarks", [&](bool&) { building->setSelectedRowIDs({middle}); },
             [&] { return building->selectedRowIDs() == std::set<std::string>{middle}; }},
            {"toggle_row", [&](bool&) { building->toggleSingleRow(middle); },
             [&] {
                 return building->selectedRowIDs().size() == rowCount - 1 && !building->selectedRowIDs().contains(middle);
             }},
        };
        qint64 longest = 0;
        for (const auto& step : changes) {
            building->selectAllInBackground(true, false, {});
            changeLanded = false;
            preconditionsHeld &= holds(building->selectedRowIDs().empty(), "bookmark_during_bulk",
                                       "the bookmark-all had landed before the change was asked for");
            reset();
            step.change(changeLanded);
            runUntil(step.landedWhen);
            longest = std::max(longest, meter.longest());
            std::printf("bookmark_during_bulk_%s_stall_ms %lld\n", step.name, static_cast<long long>(meter.longest()));
            building->setSelectedRowIDs({});
        }
        std::printf("bookmark_during_bulk_stall_ms %lld\n", static_cast<long long>(longest));
        building->waitUntilWrittenToDatabase();
    }
    clearStoredBookmarks(dbFile);
    reset();

    // Dropping the last reference to a table while its bookmark-all is still
    // being built, then while its bookmark write runs. The case database, read
    // through a connection of our own, holds every bookmark once the writes end.
    const auto idleFor = [&](qint64 milliseconds) {
        QElapsedTimer idle;
        idle.start();
        runUntil([&] { return idle.elapsed() >= milliseconds; });
    };
    // Looks every 100 ms, for at most two minutes.
    const auto everyBookmarkStored = [&] {
        QElapsedTimer waited;
        waited.start();
        qint64 lookedAt = -100;
        bool stored = false;
        runUntil([&] {
            if (waited.elapsed() - lookedAt >= 100) {
                lookedAt = waited.elapsed();
                stored = storedBookmarkCount(dbFile) == static_cast<long long>(rowCount);
            }
            return stored || waited.elapsed() > 120'000;
        });
        return stored;
    };
    // Drops the last reference to `table`, then waits until every bookmark is stored and clears them again.
    const auto dropAndStore = [&](const char* step, std::shared_ptr<ResultTable> table) {
        reset();
        QElapsedTimer dropping;
        dropping.start();
        table.reset();
        const qint64 dropTook = dropping.elapsed();
        idleFor(300);
        report(step, dropTook);
        preconditionsHeld &= holds(everyBookmarkStored(), step, "the bookmarks were not all stored");
        clearStoredBookmarks(dbFile);
    };
    {
        auto dropped = anotherTable("Dropped while building");
        dropped->selectAllInBackground(true, true, {});
        preconditionsHeld &= holds(dropped->selectedRowIDs().empty(), "drop_table_pending",
                                   "the bookmark-all had landed before the table was dropped");
        dropAndStore("drop_table_pending", std::move(dropped));
    }
    {
        auto dropped = anotherTable("Dropped while writing");
        dropped->selectAllInBackground(true, true, {});
        runUntil([&] { return dropped->selectedRowIDs().size() == rowCount; });
        preconditionsHeld &= holds(storedBookmarkCount(dbFile) < static_cast<long long>(rowCount), "drop_table_writing",
                                   "the bookmarks were all stored before the table was dropped");
        dropAndStore("drop_table_writing", std::move(dropped));
    }

    // Two tables with every row bookmarked: a view swapped from one to the
    // other and back, a search cleared, and a note put on one row.
    {
        std::set<std::string> everyID;
        for (const auto& row : data->rows())
            everyID.insert(row->id());
        const auto bookmarkedTable = [&](const char* name) {
            auto table = std::make_shared<ResultTable>(UUID(), name, data->dbURL(), data->headers(), data->rows(),
                                                       true, everyID, service, data->rowCount());
            table->setFilteredRows(table->rows());
            return table;
        };
        const auto first = bookmarkedTable("Bookmarked");
        const auto other = bookmarkedTable("Bookmarked too");
        auto shown = std::make_unique<QuarnTableView>(first, searchText, isDateFilterEnabled, startDate, endDate,
                                                      std::weak_ptr<QuarnTableViewDelegate>{}, std::nullopt,
                                                      QuarnNSTableMenuAction::allMenuOptions(), true);
        shown->resize(1000, 700);
        shown->show();
        auto* on = shown->tableViewController();
        // Until the table's rows are on show with the header box on, then idle a while.
        const auto settled = [&](const std::shared_ptr<ResultTable>& table) {
            const qint64 took = runUntil([&] {
                return on->data() == table && on->model().rowCount() == static_cast<int>(rowCount) && !on->isLoading()
                       && on->headerCheckbox()->isChecked();
            });
            idleFor(300);
            return took;
        };
        settled(first);
        qint64 longest = 0;
        for (const auto& next : {other, first}) {
            preconditionsHeld &= holds(next->selectedRowIDs().size() == rowCount && on->data() != next,
                                       "swap_bookmarked", "the table to show is not another one with every row bookmarked");
            reset();
            shown->setData(next);
            settled(next);
            longest = std::max(longest, meter.longest());
        }
        std::printf("swap_bookmarked_stall_ms %lld\n", static_cast<long long>(longest));
        reset();

        searchText.set("Item 4");
        runUntil([&] { return on->model().rowCount() < static_cast<int>(rowCount) && !on->isLoading(); });
        idleFor(300);
        preconditionsHeld &= holds(first->filteredRows().size() < rowCount && first->selectedRowIDs().size() == rowCount,
                                   "clear_search_bookmarked", "the search does not show fewer of the bookmarked rows");
        reset();
        searchText.set("");
        report("clear_search_bookmarked", settled(first));

        const std::size_t noted = rowCount / 3;
        const TableRow before = first->filteredRows()[noted];
        preconditionsHeld &= holds(before->noteValue().empty() && first->delegate(), "row_update",
                                   "the row has a note already, or the table reports to no view");
        const TableRow after = withNote(*before, "Seen");
        reset();
        first->delegate()->updateRow(after, "Note");
        const qint64 updateTook =
            runUntil([&] { return on->model().rowAt(static_cast<int>(noted))->noteValue() == "Seen"; });
        idleFor(300);
        report("row_update", updateTook);
        preconditionsHeld &= holds(first->filteredRows()[noted]->noteValue() == "Seen", "row_update",
                                   "the shown row does not have its note");
    }
    reset();

    // A table of 200 rows whose row 2 holds one cluster of 20 000 combining
    // marks, shown and keyed through five times, beside the same table
    // without it: "flooded_cell_<step>_stall_ms" and "..._stall_cpu_ms" give
    // the min, median and max of the step's longest stall, and the benchmark
    // fails when a median uses more than 100 ms of processor time.
    {
        const auto keyedThrough = [&](const char* name, const std::string& rowTwoName) {
            TableRows rows = makeData(200)->rows();
            rows[2] = std::make_shared<ResultTableRow>("id2", RowData{{"Name", rowTwoName}, {"Size", "2 KB"}});
            const auto table = std::make_shared<MemoryTableData>(
                std::vector<std::string>{"Record No.", "Name", "Size", "Note"}, std::move(rows));
            struct Step {
                const char* name;
                std::vector<qint64> stalls;
                std::vector<double> processor;
            };
            Step steps[]{{"show", {}, {}}, {"down", {}, {}}, {"space", {}, {}}};
            const auto measure = [&](Step& step, const std::function<void()>& act) {
                reset();
                act();
                idleFor(300);
                step.stalls.push_back(meter.longest());
                step.processor.push_back(meter.busiest());
            };
            for (int round = 0; round < 5; ++round) {
                QuarnTableView shown(table, searchText, isDateFilterEnabled, startDate, endDate,
                                     std::weak_ptr<QuarnTableViewDelegate>{}, std::nullopt,
                                     QuarnNSTableMenuAction::allMenuOptions(), true);
                shown.resize(1000, 700);
                measure(steps[0], [&] { shown.show(); });
                auto* rows = shown.tableViewController()->tableView();
                rows->setFocus();
                rows->selectRow(1);
                idleFor(250); // past the arrows' pause between two moves
                measure(steps[1], [&] { QTest::keyClick(rows, Qt::Key_Down); });
                measure(steps[2], [&] { QTest::keyClick(rows, Qt::Key_Space); });
                table->setSelectedRowIDs({});
            }
            // The median of each step: a loaded machine now and then holds up either table.
            double longest = 0;
            for (Step& step : steps) {
                std::ranges::sort(step.stalls);
                std::ranges::sort(step.processor);
                std::printf("%s_%s_stall_ms %lld %lld %lld\n%s_%s_stall_cpu_ms %.1f %.1f %.1f\n", name, step.name,
                            static_cast<long long>(step.stalls.front()), static_cast<long long>(step.stalls[2]),
                            static_cast<long long>(step.stalls.back()), name, step.name, step.processor.front(),
                            step.processor[2], step.processor.back());
                longest = std::max(longest, step.processor[2]);
            }
            std::fflush(stdout);
            return longest;
        };
        keyedThrough("plain_cell", "Item 2");
        const QString flood = QStringLiteral("Z") + QString(QChar(0x0301)).repeated(20'000);
        preconditionsHeld &= holds(keyedThrough("flooded_cell", flood.toStdString()) <= 100, "flooded_cell",
                                   "a step's median stall used more than 100 ms of the main thread's processor time");
    }
    reset();

    auto* scrollBar = controller->tableView()->verticalScrollBar();
    QElapsedTimer scrolling;
    scrolling.start();
    for (int value = 0; value <= scrollBar->maximum(); value += std::max(1, scrollBar->maximum() / 200)) {
        scrollBar->setValue(value);
        controller->tableView()->viewport()->repaint();
        QCoreApplication::processEvents();
    }
    report("scroll_200_steps", scrolling.elapsed());
    std::printf("peak_rss_mib %.1f\n", memoryMiB("VmHWM:"));
    return preconditionsHeld ? 0 : 1;
}
