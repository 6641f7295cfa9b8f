// Sorting, filtering, bookmarking and scrolling a results table of 100 000
// rows, with the longest time the main thread went without handling events.

#include "designkit/DataViews/ResultsTable/QuarnTableView.h"

#include "core/Qt/QtMainThreadExecutor.h"
#include "designkit/DataViews/ResultsTable/tests/ResultsTableTestSupport.h"
#include "testing/StallMeter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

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
    auto data = makeData(rowCount);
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

    controller->tableView()->horizontalHeader()->setSortIndicator(3, Qt::DescendingOrder);
    QCoreApplication::processEvents();
    report("sort by size", runUntil([&] { return !controller->isLoading(); }));

    controller->selectAllRows(true);
    report("bookmark all", runUntil([&] { return data->selectedRowIDs().size() == rowCount; }));
    controller->selectAllRows(false);
    report("remove all bookmarks", runUntil([&] { return data->selectedRowIDs().empty(); }));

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
