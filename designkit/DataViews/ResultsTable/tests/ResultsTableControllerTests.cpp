#include "designkit/DataViews/ResultsTable/QuarnNSTableViewController.h"
#include "designkit/DataViews/ResultsTable/tests/ResultsTableTestSupport.h"
#include "designkit/Theme/ViewHelpers.h"
#include "designkit/tests/ControlTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <utility>
#include <vector>

namespace quarn::kit {
namespace {

using Action = QuarnNSTableMenuActionType;

// A controller over `rowCount` rows with a timer of the test's own.
class ResultsTableControllerTest : public ::testing::Test {
protected:
    void make(int rowCount) { make(makeData(rowCount)); }
    void make(std::shared_ptr<MemoryTableData> shown)
    {
        data = std::move(shown);
        controller = std::make_unique<QuarnNSTableViewController>(
            data, delegate, "", false, std::nullopt, std::nullopt, std::nullopt,
            QuarnNSTableMenuAction::allMenuOptions(), true,
            [this](std::chrono::milliseconds delay, std::function<void()> work) {
                scheduled.emplace_back(delay, std::move(work));
            });
        controller->resize(800, 400);
        controller->show();
        QCoreApplication::processEvents();
        delegate->clear();
    }

    void runScheduled()
    {
        auto work = std::move(scheduled);
        scheduled.clear();
        for (auto& [delay, step] : work)
            step();
    }

    // A click on the header's section, as a person's reaches it: through its window.
    void clickSection(int section)
    {
        auto* header = controller->tableView()->horizontalHeader();
        test::clickAt(header->viewport(), QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                                                 header->height() / 2));
        QCoreApplication::processEvents();
    }

    std::vector<std::string> shownIDs() const
    {
        std::vector<std::string> ids;
        for (const auto& row : data->filteredRows())
            ids.push_back(row->id());
        return ids;
    }

    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<MemoryTableData> data;
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> scheduled;
    std::unique_ptr<QuarnNSTableViewController> controller;
};

TEST_F(ResultsTableControllerTest, SpaceBookmarksTellsTheDelegateAndReportsTheNextRowAsAClick)
{
    make(3);
    controller->tableView()->selectRow(1);
    delegate->clear();
    QTest::keyClick(controller->tableView(), Qt::Key_Space);
    QCoreApplication::processEvents();
    EXPECT_TRUE(data->selectedRowIDs().contains("id1"));
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"toggle id1 on"}));
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].first, std::chrono::milliseconds(100));
    runScheduled();
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"toggle id1 on", "0 id2"}));
}

TEST_F(ResultsTableControllerTest, HeaderStateIsDecidedByTheShownRowsAlone)
{
    make(5);
    data->setFilteredRows({data->rows()[0], data->rows()[1]});
    // As many bookmarks as shown rows, but one shown row is not bookmarked.
    data->setSelectedRowIDs({"id0", "id4"});
    controller->refreshHeaderCheckbox();
    EXPECT_FALSE(controller->isAllRowsSelected());
    EXPECT_FALSE(controller->headerCheckbox()->isChecked());
    data->setSelectedRowIDs({"id0", "id1", "id4"});
    controller->refreshHeaderCheckbox();
    EXPECT_TRUE(controller->headerCheckbox()->isChecked());
    data->setFilteredRows({});
    EXPECT_FALSE(controller->isAllRowsSelected());

    // Row actions: double click and divider reach nobody, bookmark all tells the delegate.
    data->setFilteredRows({data->rows()[0], data->rows()[1]});
    delegate->clear();
    controller->tableView()->onAction(Action::doubleClick, 0);
    controller->tableView()->onAction(Action::divider, 0);
    controller->tableView()->onAction(Action::quicklook, 7);
    controller->tableView()->onAction(Action::removeAllBookmarks, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"all off"}));
    EXPECT_EQ(data->selectedRowIDs(), (std::set<std::string>{"id4"}));
}

// Result tables of `rowCount` rows without a database whose rows count the
// reads of their ids on the main thread, and a controller over the first.
class ManyRowsTest : public ::testing::Test {
protected:
    static constexpr int rowCount = 3000;

    std::shared_ptr<ResultTable> makeTable(std::set<std::string> bookmarks)
    {
        static const auto sample = makeCaseTable({}, rowCount, std::make_shared<DatabaseService>());
        auto table = std::make_shared<ResultTable>(UUID(), "Evidence", std::nullopt, sample->headers(),
                                                   countedRows(sample->rows(), mainThreadReads), false,
                                                   std::move(bookmarks), std::make_shared<DatabaseService>(), rowCount);
        table->setFilteredRows(table->rows());
        return table;
    }

    static std::set<std::string> idsUpTo(int last)
    {
        std::set<std::string> ids;
        for (int id = 1; id <= last; ++id)
            ids.insert(std::to_string(id));
        return ids;
    }

    void make(const std::shared_ptr<ResultTable>& table)
    {
        controller = std::make_unique<QuarnNSTableViewController>(
            table, std::weak_ptr<QuarnTableViewDelegate>{}, "", false, std::nullopt, std::nullopt, std::nullopt,
            QuarnNSTableMenuAction::allMenuOptions(), true,
            [this](std::chrono::milliseconds, std::function<void()> work) { scheduled.push_back(std::move(work)); });
        controller->resize(800, 400);
        QCoreApplication::processEvents();
    }

    // Runs the event loop until `done` holds, for at most a minute.
    static bool waitFor(const std::function<bool()>& done)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        while (!done() && elapsed.elapsed() < 60'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }

    std::shared_ptr<std::atomic<std::size_t>> mainThreadReads = std::make_shared<std::atomic<std::size_t>>(0);
    std::vector<std::function<void()>> scheduled;
    std::unique_ptr<QuarnNSTableViewController> controller;
};

// Swapping between tables whose shown rows are all bookmarked, or all but one,
// and clearing a search over them: the header box follows, without the main
// thread looking each shown row up among the bookmarks.
TEST_F(ManyRowsTest, TheHeaderBoxOfManyRowsIsDecidedOffTheMainThread)
{
    const auto everyRow = makeTable(idsUpTo(rowCount));
    auto allButOne = idsUpTo(rowCount);
    allButOne.erase("1234");
    const auto nearlyEveryRow = makeTable(std::move(allButOne));
    make(everyRow);
    ASSERT_TRUE(waitFor([&] { return controller->headerCheckbox()->isChecked(); }));
    mainThreadReads->store(0);

    for (const auto& [table, allChecked] : {std::pair{nearlyEveryRow, false}, std::pair{everyRow, true}}) {
        const bool checked = allChecked; // the lambda below captures it
        controller->setData(table);
        controller->performFiltering("", false, std::nullopt, std::nullopt);
        ASSERT_TRUE(waitFor([&] { return controller->isAllRowsSelected() == checked && !controller->isLoading(); }));
        EXPECT_EQ(controller->headerCheckbox()->isChecked(), checked);
    }
    controller->performFiltering("Item 12", false, std::nullopt, std::nullopt);
    ASSERT_TRUE(waitFor([&] { return everyRow->filteredRows().size() < rowCount && !controller->isLoading(); }));
    controller->performFiltering("", false, std::nullopt, std::nullopt);
    ASSERT_TRUE(waitFor([&] {
        return everyRow->filteredRows().size() == rowCount && controller->headerCheckbox()->isChecked();
    }));
    EXPECT_LT(mainThreadReads->load(), std::size_t{rowCount}) << "the main thread looked the shown rows up";
}

// A note on one row of many, shown sorted: the row takes its old version's
// place in new lists of rows, made off the main thread, and only its cell is
// reloaded. The lists held before (a copy of the table, the rows taken before)
// keep the old row, the sort stays, and the header box is not decided again.
TEST_F(ManyRowsTest, ARowUpdateReplacesTheOneRowWithoutAPassOnTheMainThread)
{
    const auto table = makeTable({});
    make(table);
    controller->sortRows("Size", SortDirection::descending);
    table->searchQueue().waitUntilIdle();
    ASSERT_TRUE(waitFor([&] { return scheduled.size() == 1; }));
    scheduled.front()();
    scheduled.clear();
    const SharedTableRows rowsBefore = table->sharedRows();
    const SharedTableRows shownBefore = table->sharedFilteredRows();
    const auto copy = table->makeCopy();
    // Every row bookmarked outside the table's view, which is not refreshed: its header box stays off.
    table->setSelectedRowIDs(idsUpTo(rowCount));
    ASSERT_FALSE(controller->headerCheckbox()->isChecked());

    const TableRow before = shownBefore->at(5);
    const TableRow after = withNote(*before, "Seen");
    const auto at = std::find(rowsBefore->begin(), rowsBefore->end(), before) - rowsBefore->begin();
    QSignalSpy reloaded(&controller->model(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&controller->model(), &QAbstractItemModel::modelReset);
    mainThreadReads->store(0);
    table->delegate()->updateRow(after, "Note");
    ASSERT_TRUE(waitFor([&] { return table->filteredRows()[5] == after; }));

    EXPECT_LT(mainThreadReads->load(), std::size_t{100}) << "the main thread walked the rows";
    EXPECT_EQ(table->rows()[static_cast<std::size_t>(at)], after);
    EXPECT_EQ(shownBefore->at(5), before);
    EXPECT_EQ(rowsBefore->at(static_cast<std::size_t>(at)), before);
    EXPECT_EQ(copy->rows()[static_cast<std::size_t>(at)], before);
    EXPECT_EQ(table->filteredRows().size(), shownBefore->size());
    EXPECT_TRUE(std::equal(shownBefore->begin() + 6, shownBefore->end(), table->filteredRows().begin() + 6));
    ASSERT_EQ(reloaded.size(), 1);
    EXPECT_EQ(reloaded[0][0].value<QModelIndex>(), controller->model().index(5, 0));
    EXPECT_EQ(reloaded[0][1].value<QModelIndex>(), controller->model().index(5, 0));
    EXPECT_EQ(reset.size(), 0);
    EXPECT_FALSE(controller->headerCheckbox()->isChecked()) << "a note changes no bookmark";

    // Another table on show: what the first one reports no longer reaches the view.
    const auto reporter = table->delegate();
    const auto other = makeTable({});
    controller->setData(other);
    const TableRow shown = other->filteredRows()[7];
    reporter->updateRow(withNote(*shown, "Elsewhere"), "Note");
    other->searchQueue().waitUntilIdle();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(other->filteredRows()[7], shown);
}

TEST_F(ResultsTableControllerTest, SmallTablesSortAtOnceAndClearingKeepsTheSearch)
{
    make(12);
    data->setFilteredRows({data->rows()[10], data->rows()[2], data->rows()[7], data->rows()[1]});
    controller->performFiltering("Item 1", false, std::nullopt, std::nullopt);
    QCoreApplication::processEvents();
    ASSERT_EQ(shownIDs(), (std::vector<std::string>{"id1", "id10", "id11"}));
    controller->tableView()->horizontalHeader()->setSortIndicator(3, Qt::DescendingOrder); // "Size"
    EXPECT_FALSE(controller->isLoading());
    EXPECT_EQ(shownIDs(), (std::vector<std::string>{"id11", "id10", "id1"}));
    // The refresh after a bookmark repeats the search: the sort stays.
    controller->performFiltering("Item 1", false, std::nullopt, std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_EQ(shownIDs(), (std::vector<std::string>{"id11", "id10", "id1"}));
    EXPECT_EQ(controller->tableView()->horizontalHeader()->sortIndicatorSection(), 3);
    controller->clearSort();
    EXPECT_EQ(shownIDs(), (std::vector<std::string>{"id1", "id10", "id11"}));
}

TEST_F(ResultsTableControllerTest, ARefreshWithoutASearchKeepsTheSort)
{
    make(12);
    const auto unsorted = shownIDs();
    controller->tableView()->horizontalHeader()->setSortIndicator(3, Qt::DescendingOrder); // "Size"
    const auto sorted = shownIDs();
    ASSERT_NE(sorted, unsorted);
    // The host refreshes after every change of the data, a bookmark for one.
    controller->performFiltering("", false, std::nullopt, std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_EQ(shownIDs(), sorted);
    EXPECT_EQ(controller->tableView()->horizontalHeader()->sortIndicatorSection(), 3);

    // A search that changes the rows ends the sort; clearing it shows every row unsorted.
    controller->performFiltering("Item 1", false, std::nullopt, std::nullopt);
    controller->performFiltering("", false, std::nullopt, std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_EQ(shownIDs(), unsorted);
    EXPECT_EQ(controller->tableView()->horizontalHeader()->sortIndicatorSection(), -1);
}

TEST_F(ResultsTableControllerTest, LargeTablesSortInTheBackgroundAndDropAnOvertakenResult)
{
    make(1001);
    const auto unsorted = shownIDs();
    controller->sortRows("Size", SortDirection::descending);
    EXPECT_TRUE(controller->isLoading());
    EXPECT_EQ(controller->activityMessage(), "Sorting data...");
    data->searchQueue().waitUntilIdle();
    QCoreApplication::processEvents();
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].first, std::chrono::milliseconds(300));
    EXPECT_EQ(shownIDs(), unsorted) << "applied only when the delay is over";
    runScheduled();
    EXPECT_FALSE(controller->isLoading());
    // Descending: the largest size first, the rows without a size (7, 257, 507, 757) last.
    const auto sorted = shownIDs();
    EXPECT_EQ(sorted.front(), "id1000");
    EXPECT_EQ(std::vector<std::string>(sorted.end() - 4, sorted.end()),
              (std::vector<std::string>{"id7", "id257", "id507", "id757"}));

    // A sort overtaken by a newer change of the shown rows is dropped.
    controller->sortRows("Size", SortDirection::ascending);
    data->searchQueue().waitUntilIdle();
    QCoreApplication::processEvents();
    controller->clearSort();
    runScheduled();
    EXPECT_EQ(shownIDs(), unsorted);
}

// A sort of many rows and a search asked for while it runs, both in the
// background: the overlay stays until the last of them has landed, whichever
// that is, and once it has gone the rows shown are those of the search. The
// search's result waits in the queued main thread, the sort's in the test's timer.
TEST_F(ResultsTableControllerTest, TheOverlayStaysUntilTheLastBackgroundRunHasLanded)
{
    for (const bool sortLandsFirst : {true, false}) {
        SCOPED_TRACE(sortLandsFirst ? "the sort lands first" : "the search lands first");
        make(1500);
        scheduled.clear();
        const QtMainThreadAfterwards restore;
        quarn::test::QueuedMainThread queuedMainThread;
        // "Item 4", "Item 40" to "Item 49" and "Item 400" to "Item 499".
        const auto showsTheSearch = [&] {
            return data->filteredRows().size() == 111
                   && std::all_of(data->filteredRows().begin(), data->filteredRows().end(), [](const TableRow& row) {
                          return row->cellValue("Name").starts_with("Item 4");
                      });
        };

        controller->sortRows("Size", SortDirection::descending);
        controller->performFiltering("Item 4", false, std::nullopt, std::nullopt);
        ASSERT_TRUE(controller->isLoading());
        data->searchQueue().waitUntilIdle();
        QCoreApplication::processEvents(); // the sorted rows reach the timer
        ASSERT_EQ(scheduled.size(), 1u);
        if (sortLandsFirst)
            runScheduled();
        else
            ASSERT_EQ(queuedMainThread.drain(), 1u);
        EXPECT_TRUE(controller->isLoading()) << "one run has still to land";

        if (sortLandsFirst)
            ASSERT_EQ(queuedMainThread.drain(), 1u);
        else
            runScheduled();
        EXPECT_FALSE(controller->isLoading());
        EXPECT_TRUE(showsTheSearch());
        EXPECT_EQ(controller->model().rowCount(), 111);
    }
}

TEST_F(ResultsTableControllerTest, TheBookmarkColumnStaysFirst)
{
    make(3);
    auto* header = controller->tableView()->horizontalHeader();
    header->moveSection(2, 0);
    header->moveSection(0, 3);
    EXPECT_EQ(header->logicalIndex(0), 0);
    header->moveSection(2, 3);
    EXPECT_EQ(header->logicalIndex(3), 2) << "other columns move freely";
}

// Clicks reach the header as a person's do: through its window.
TEST_F(ResultsTableControllerTest, AClickOnTheNotesHeaderLeavesTheSortAsItWas)
{
    make(5);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.get()));
    auto* header = controller->tableView()->horizontalHeader();
    clickSection(2); // "Name", ascending
    clickSection(2); // and descending
    ASSERT_EQ(header->sortIndicatorSection(), 2);
    ASSERT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    const auto sorted = shownIDs();
    ASSERT_EQ(sorted, (std::vector<std::string>{"id4", "id3", "id2", "id1", "id0"}));

    clickSection(1);
    EXPECT_EQ(header->sortIndicatorSection(), 2);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(shownIDs(), sorted);
    clickSection(3); // "Size" still sorts
    EXPECT_EQ(header->sortIndicatorSection(), 3);
}

struct CutTitleCase {
    const char* name;
    std::string title;
};

void PrintTo(const CutTitleCase& cutTitle, std::ostream* out) { *out << cutTitle.name; }

// `count` combining acute accents (U+0301) in UTF-8.
std::string acuteAccents(int count)
{
    std::string accents;
    for (int i = 0; i < count; ++i)
        accents += "\xCC\x81";
    return accents;
}

// A column whose title is too long to show whole: the header shows it cut.
class CutTitleTest : public ResultsTableControllerTest, public ::testing::WithParamInterface<CutTitleCase> {};

TEST_P(CutTitleTest, AClickOnTheHeaderSortsItsColumn)
{
    const std::string& title = GetParam().title;
    TableRows rows;
    for (const char* cell : {"b", "c", "a"})
        rows.push_back(std::make_shared<ResultTableRow>(std::string("id-") + cell, RowData{{title, cell}}));
    make(std::make_shared<MemoryTableData>(std::vector<std::string>{title}, rows));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.get()));
    const int column = *controller->model().columnIndex(QString::fromStdString(title));
    ASSERT_TRUE(controller->model().headerData(column, Qt::Horizontal).toString().endsWith(QChar(0x2026)))
        << "the title is cut";
    EXPECT_EQ(columnIndex(*controller->tableView(), QString::fromStdString(title)), column) << "found by its identifier";

    clickSection(column);
    EXPECT_EQ(shownIDs(), (std::vector<std::string>{"id-a", "id-b", "id-c"}));
    clickSection(column);
    EXPECT_EQ(shownIDs(), (std::vector<std::string>{"id-c", "id-b", "id-a"}));
}

INSTANTIATE_TEST_SUITE_P(ResultsTableController, CutTitleTest,
                         ::testing::Values(CutTitleCase{"floodOfMarks", "H" + acuteAccents(40)},
                                           CutTitleCase{"longAsciiTitle", std::string(1113, 'T')}),
                         [](const auto& info) { return std::string(info.param.name); });

// The header has one minimum for all its sections; the data columns keep 150.
TEST_F(ResultsTableControllerTest, DataColumnsCannotBeDraggedNarrowerThanTheirMinimum)
{
    make(3);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.get()));
    auto* header = controller->tableView()->horizontalHeader();
    test::dragSectionEdge(header, 2, 60);
    ASSERT_EQ(header->sectionSize(2), 210) << "the drag resizes the column";
    test::dragSectionEdge(header, 2, -150);
    EXPECT_EQ(header->sectionSize(2), 150);
    test::dragSectionEdge(header, 3, -100);
    EXPECT_EQ(header->sectionSize(3), 150);
    test::dragSectionEdge(header, 1, 40);
    EXPECT_EQ(header->sectionSize(0), 30);
    EXPECT_EQ(header->sectionSize(1), 30);
}

TEST_F(ResultsTableControllerTest, TheActivityOverlayStaysCentredWhenTheTableIsResized)
{
    make(3);
    controller->showActivityIndicator("Sorting data...");
    auto* overlay = controller->findChild<QLabel*>()->parentWidget();
    for (const QSize size : {QSize(500, 300), QSize(1000, 640)}) {
        controller->resize(size);
        QCoreApplication::processEvents();
        EXPECT_EQ(overlay->size(), QSize(250, 80));
        EXPECT_LE((overlay->geometry().center() - controller->rect().center()).manhattanLength(), 1) << size.width();
    }
}

TEST_F(ResultsTableControllerTest, OverlayShowsOnceAndHidesQuietly)
{
    make(3);
    controller->showActivityIndicator("Filtering data...");
    controller->showActivityIndicator("Sorting data...");
    EXPECT_EQ(controller->activityMessage(), "Filtering data...");
    EXPECT_EQ(controller->findChildren<QLabel*>().size(), 1);
    controller->hideActivityIndicator();
    EXPECT_FALSE(controller->isLoading());
    controller->hideActivityIndicator();
    EXPECT_TRUE(controller->findChildren<QLabel*>().empty());
}

} // namespace
} // namespace quarn::kit
