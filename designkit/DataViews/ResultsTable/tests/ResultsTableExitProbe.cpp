// A small program that ends right after work on a result table was asked for,
// as an application does when it quits: what the table's tests run to see how
// the process ends. Prints what it finds on standard output.
//
//   copy-at-exit: a worker of Qt's global thread pool copies a table while a
//     bookmark-all of its rows is still being built, and the event loop ends
//     20 ms later; prints "copy <bookmarks>" once the application is gone.
//   quit-after-bookmarks <folder>: a window over a case database of 1500 rows
//     ("2" bookmarked) is asked, by its keys, to bookmark every row and, by a
//     click on the box of row "2", to clear that one, and the program quits
//     while the bookmark-all is still being built.

#include "designkit/DataViews/ResultsTable/QuarnNSTableViewController.h"
#include "designkit/DataViews/ResultsTable/QuarnNSCheckbox.h"
#include "designkit/DataViews/ResultsTable/tests/ResultsTableTestSupport.h"

#include "core/Qt/QtMainThreadExecutor.h"
#include "platform/ThreadsAtExit.h"

#include <QApplication>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

using namespace quarn;
using namespace quarn::kit;

namespace {

int copyAtExit(int argc, char** argv)
{
    std::atomic<std::size_t> copied = 0;
    {
        QApplication application(argc, argv);
        QtMainThreadExecutor::install();
        const auto gate = std::make_shared<test::WorkerGate>();
        const auto sample = makeCaseTable({}, 1500, std::make_shared<DatabaseService>());
        const TableRows rows = test::heldRows(sample->rows(), gate);
        const auto table = std::make_shared<ResultTable>(UUID(), "Evidence", std::nullopt, sample->headers(), rows,
                                                         false, std::set<std::string>{},
                                                         std::make_shared<DatabaseService>(), 1500);
        table->setFilteredRows(rows);
        table->selectAllInBackground(true, false, {});
        QThreadPool::globalInstance()->start([table, &copied] { copied = table->makeCopy()->selectedRowIDs().size(); });
        QTimer::singleShot(20, &application, &QCoreApplication::quit);
        QApplication::exec();
        gate->open(); // the bookmark-all is built once the event loop has ended
    } // the application waits for its thread pool as it goes
    std::printf("copy %zu\n", copied.load());
    return 0;
}

int quitAfterBookmarks(int argc, char** argv, const std::filesystem::path& folder)
{
    QApplication application(argc, argv);
    QtMainThreadExecutor::install();
    const auto gate = std::make_shared<test::WorkerGate>();
    const auto service = std::make_shared<DatabaseService>();
    const auto stored = makeCaseTable(folder, 1500, service);
    service->updateColumnValueForRow(stored->dbURL(), "Bookmarked", toSQLiteValue(true), "Record No.", SQLiteValue("2"));
    const TableRows rows = test::heldRows(resultTableRows(service->loadSQLiteTableData(*stored->dbURL(), std::nullopt).get().rows), gate);
    auto table = std::make_shared<ResultTable>(UUID(), "Evidence", stored->dbURL(), stored->headers(), rows, false,
                                               std::nullopt, service, 1500);
    table->setFilteredRows(rows);
    QuarnNSTableViewController view(table, {}, "", false, std::nullopt, std::nullopt, std::nullopt,
                                    QuarnNSTableMenuAction::allMenuOptions(), true);
    table.reset();
    view.resize(600, 400);
    view.show();
    QCoreApplication::processEvents();
    auto* rowsView = view.tableView();
    rowsView->selectRow(0);
    QTest::keyClick(rowsView, Qt::Key_B, Qt::ControlModifier);
    QCoreApplication::processEvents(); // the bookmark-all waits at the gate
    const QModelIndex box = view.model().index(1, 0); // row "2", bookmarked
    QTest::mouseClick(rowsView->viewport(), Qt::LeftButton, {}, bookmarkBoxRect(rowsView->visualRect(box)).center());
    QCoreApplication::processEvents(); // the click waits behind the bookmark-all
    QTimer::singleShot(0, &application, &QCoreApplication::quit);
    QApplication::exec();
    gate->open();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // What the tests read is how the process ends: not with Qt's threads still ending.
    quarn::platform::awaitOtherThreadsAtExit();
    if (argc >= 2 && std::strcmp(argv[1], "copy-at-exit") == 0)
        return copyAtExit(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "quit-after-bookmarks") == 0)
        return quitAfterBookmarks(argc, argv, argv[2]);
    std::fprintf(stderr, "usage: %s copy-at-exit | quit-after-bookmarks <folder>\n", argv[0]);
    return 2;
}
