// Sorting, filtering, bookmarking and scrolling a results table of 100 000
// rows of a case database, with the longest time the main thread went without
// handling events.

#include "designkit/DataViews/ResultsTable/QuarnTableView.h"

#include "core/Qt/QtMainThreadExecutor.h"
#include "designkit/DataViews/ResultsTable/tests/ResultsTableTestSupport.h"
#include "testing/StallMeter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <future>
#include <string>

using namespace quarn;
using namespace quarn::kit;
using quarn::testing::StallMeter;

namespace {

// Runs the event loop until `done` holds; how long it took.
qint64 runUntil(const std::function<bool()>& done)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return elapsed.elapsed();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QtMainThreadExecutor::install();
    constexpr int rowCount = 100'000;
    const QTemporaryDir folder;
    const auto service = std::make_shared<DatabaseService>();
    auto data = makeCaseTable(folder.path().toStdString(), rowCount, service);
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
    const auto report = [&](const char* what, qint64 milliseconds) {
        std::printf("%-28s %7lld ms, longest main-thread stall %4lld ms\n", what, static_cast<long long>(milliseconds),
                    static_cast<long long>(meter.longest()));
        meter.reset();
    };
    runUntil([&] { return data->filteredRows().size() == rowCount && !controller->isLoading(); });
    meter.reset();

    searchText.set("Item 4");
    report("filter (\"Item 4\")", runUntil([&] { return data->filteredRows().size() < rowCount && !controller->isLoading(); }));
    searchText.set("");
    report("filter cleared", runUntil([&] { return data->filteredRows().size() == rowCount; }));

    for (const char* column : {"Size", "Modified"}) {
        controller->tableView()->horizontalHeader()->setSortIndicator(*controller->model().columnIndex(column),
                                                                       Qt::DescendingOrder);
        QCoreApplication::processEvents();
        report(column == std::string("Size") ? "sort by size" : "sort by date",
               runUntil([&] { return !controller->isLoading(); }));
    }

    // Bookmarks change in memory at once; the database is written on the table's write queue.
    const auto reportWritten = [&](const char* what) {
        auto written = std::async(std::launch::async, [&] { data->waitUntilWrittenToDatabase(); });
        report(what, runUntil([&] { return written.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    };
    controller->selectAllRows(true);
    report("bookmark all", runUntil([&] { return data->selectedRowIDs().size() == rowCount; }));
    reportWritten("  stored in the database");
    controller->handleRowCheckboxToggle("50000", true, data->filteredRows()[49'999]);
    report("remove one bookmark", runUntil([&] { return !data->selectedRowIDs().contains("50000"); }));
    reportWritten("  stored in the database");
    controller->selectAllRows(false);
    report("remove all bookmarks", runUntil([&] { return data->selectedRowIDs().empty(); }));
    reportWritten("  stored in the database");

    auto* scrollBar = controller->tableView()->verticalScrollBar();
    QElapsedTimer scrolling;
    scrolling.start();
    for (int value = 0; value <= scrollBar->maximum(); value += std::max(1, scrollBar->maximum() / 200)) {
        scrollBar->setValue(value);
        controller->tableView()->viewport()->repaint();
        QCoreApplication::processEvents();
    }
    report("scroll through (200 steps)", scrolling.elapsed());
    return 0;
}
