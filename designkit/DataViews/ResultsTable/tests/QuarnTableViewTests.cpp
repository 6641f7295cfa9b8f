/*
 * Drives a complete table view over in-memory rows and checks what a user would see: the rows
 * shown, the empty message, the sort and the painted pixels. A test builds its table with make(),
 * changes the search through the binding it shares with the view, then calls settle() so that the
 * result has reached the model before it is checked.
 */
#include "designkit/DataViews/ResultsTable/QuarnNSTableRowView.h"
#include "designkit/DataViews/ResultsTable/QuarnTableView.h"
#include "designkit/DataViews/ResultsTable/tests/ResultsTableTestSupport.h"

#include "designkit/Controls/NoDataView.h"
#include "designkit/tests/ControlTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QTest>

namespace quarn::kit {
namespace {

// Members are destroyed in reverse order, so the view goes first, while the data and the bindings
// it was built with still exist.
class QuarnTableViewTest : public ::testing::Test {
protected:
    // Must come first in a test, as the data and the view are null until then.
    void make(int rowCount)
    {
        data = makeData(rowCount);
        view = std::make_unique<QuarnTableView>(data, searchText, isDateFilterEnabled, startDate, endDate,
                                                std::weak_ptr<QuarnTableViewDelegate>(), std::nullopt,
                                                QuarnNSTableMenuAction::allMenuOptions(), true);
        view->resize(700, 400);
        view->show();
        QCoreApplication::processEvents();
    }

    // Lets a background filtering finish and its result arrive.
    void settle()
    {
        // Waiting for the queue ends the work but does not deliver it: the result reaches the main
        // thread through the event loop. Repeating the pair covers work that handling one result
        // queues in turn.
        for (int round = 0; round < 3; ++round) {
            data->searchQueue().waitUntilIdle();
            QCoreApplication::processEvents();
        }
    }

    Binding<std::string> searchText;
    Binding<bool> isDateFilterEnabled;
    Binding<std::optional<Date>> startDate;
    Binding<std::optional<Date>> endDate;
    std::shared_ptr<MemoryTableData> data;
    std::unique_ptr<QuarnTableView> view;
};

TEST_F(QuarnTableViewTest, ShowsNoRecordsFoundForAnEmptyResultAndFiltersOnEveryChange)
{
    make(20);
    // The message has its text even while it is hidden, so only its visibility tells whether the
    // result is empty.
    EXPECT_EQ(view->noDataView()->message(), "No Records Found");
    EXPECT_FALSE(view->noDataView()->isVisible());
    searchText.set("no such item");
    settle();
    EXPECT_TRUE(data->filteredRows().empty());
    EXPECT_TRUE(view->noDataView()->isVisible());
    searchText.set("Item 1");
    settle();
    EXPECT_EQ(data->filteredRows().size(), 11u); // 1 and 10 to 19
    EXPECT_FALSE(view->noDataView()->isVisible());
    // The model is checked as well as the data, since the filtered rows must also have reached the
    // table on show.
    EXPECT_EQ(view->tableViewController()->model().rowCount(), 11);
}

TEST_F(QuarnTableViewTest, LargeTablesShowFilteringDataUntilTheResultArrives)
{
    make(1500);
    data->searchQueue().async([] {}); // keeps the queue order: the filtering runs after this
    searchText.set("Item 14");
    // Only events are handled here; settle() would wait for the filtering to end, and the message
    // could be gone before it is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(view->tableViewController()->activityMessage(), "Filtering data...");
    settle();
    EXPECT_FALSE(view->tableViewController()->isLoading());
    EXPECT_EQ(data->filteredRows().size(), 111u); // 14, 140 to 149, 1400 to 1499
}

TEST_F(QuarnTableViewTest, NoRecordsFoundCoversOnlyTheRowsAndFollowsResizes)
{
    make(20);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    searchText.set("no such item");
    settle();
    auto* table = view->tableViewController()->tableView();
    auto* header = table->horizontalHeader();
    NoDataView* message = view->noDataView();
    ASSERT_TRUE(message->isVisible());
    // The first size is the one make() gave; the next two shrink the view and then grow it past
    // its start, so the message must follow in both directions.
    for (const QSize size : {QSize(700, 400), QSize(420, 160), QSize(900, 500)}) {
        view->resize(size);
        QCoreApplication::processEvents();
        // The viewport leaves out the header, so a message inside this rectangle covers no column
        // title. Its origin is mapped into the view to compare it with the message's geometry.
        const QRect rows(table->viewport()->mapTo(view.get(), QPoint(0, 0)), table->viewport()->size());
        const QRect shown = message->geometry();
        EXPECT_TRUE(rows.contains(shown)) << size.width();
        // One pixel of difference is allowed, because centring in whole pixels rounds.
        EXPECT_LE((shown.center() - rows.center()).manhattanLength(), 1) << size.width();
        EXPECT_LE(shown.width(), rows.width() * 9 / 10) << size.width();
        EXPECT_LE(shown.height(), rows.height() * 9 / 10) << size.width();
        EXPECT_GT(shown.height(), 0) << size.width();
    }

    // A click on a data column's title still sorts.
    test::clickAt(header->viewport(), QPoint(header->sectionViewportPosition(2) + 20, header->height() / 2));
    // The search still matches nothing, so the message is up during the click, and the sort moving
    // to section 2 shows that the title received it.
    EXPECT_EQ(header->sortIndicatorSection(), 2);
}

// What the user sees of a table with a search, a sort and bookmarks.
TEST_F(QuarnTableViewTest, DrawsTheSearchedSortedRowsWithBookmarksTinted)
{
    make(30);
    searchText.set("Item 2");
    settle();
    data->setSelectedRowIDs({"id21"});
    settle();
    auto* controller = view->tableViewController();
    controller->tableView()->horizontalHeader()->setSortIndicator(3, Qt::DescendingOrder); // "Size"
    // Row striping and selection would also change a cell's colour; with both off, a plain cell
    // shows the palette's base colour and the bookmark tint stands out.
    controller->tableView()->setAlternatingRowColors(false);
    controller->tableView()->clearSelection();
    QCoreApplication::processEvents();

    auto& model = controller->model();
    // "Item 2" matches 2 and 20 to 29, which makes 11 rows; by descending size they run from 29
    // down to 20, then 2.
    ASSERT_EQ(model.rowCount(), 11);
    EXPECT_EQ(model.index(0, 2).data().toString(), "Item 29");
    EXPECT_EQ(model.index(10, 2).data().toString(), "Item 2");

    auto* viewport = controller->tableView()->viewport();
    QImage image(viewport->size(), QImage::Format_ARGB32);
    // Rendering the viewport alone lets the rectangles from visualRect(), which are in viewport
    // coordinates, index the image directly.
    viewport->render(&image);
    const QColor base = controller->tableView()->palette().color(QPalette::Base);
    // Row 0 is Item 29, so Item 21 is at 29 - 21 = 8, and the row above it, Item 22, serves as the
    // plain one.
    const int bookmarkedRow = 8; // Item 21
    ASSERT_EQ(model.index(bookmarkedRow, 2).data().toString(), "Item 21");
    const QRect tinted = controller->tableView()->visualRect(model.index(bookmarkedRow, 3));
    const QRect plain = controller->tableView()->visualRect(model.index(bookmarkedRow - 1, 3));
    // The pixel lies near the top right corner, away from the left-aligned, vertically centred
    // text, so it holds background only.
    EXPECT_NE(image.pixelColor(tinted.right() - 2, tinted.top() + 2), base);
    EXPECT_EQ(image.pixelColor(plain.right() - 2, plain.top() + 2), base);
    EXPECT_EQ(model.index(bookmarkedRow, 0).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
    // One bookmarked row out of eleven must not turn the header's box on.
    EXPECT_FALSE(controller->headerCheckbox()->isChecked());
}

} // namespace
} // namespace quarn::kit
