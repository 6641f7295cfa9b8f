// The results table's bookmark boxes (the header's and the rows') and its icon cell.

#include "designkit/DataViews/ResultsTable/QuarnNSCheckbox.h"
#include "designkit/DataViews/ResultsTable/QuarnNSIconCellView.h"
#include "designkit/DataViews/ResultsTable/QuarnNSTableRowView.h"
#include "designkit/DataViews/ResultsTable/QuarnNSTableViewController.h"
#include "designkit/DataViews/ResultsTable/tests/ResultsTableTestSupport.h"

#include "designkit/Controls/QuarnCheckbox.h"
#include "designkit/Controls/SystemStyle.h"
#include "designkit/tests/KitTestSupport.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QTest>

#include <optional>
#include <vector>

namespace quarn::kit {
namespace {

// A box reports the state it has after the click: starting checked, two clicks give false and then
// true.
TEST(QuarnNSCheckbox, ReportsEachClickWithTheNewStateAndToggleWithoutACallback)
{
    std::vector<bool> toggles;
    QuarnNSCheckbox box(true, [&](bool checked) { toggles.push_back(checked); });
    // A simulated click without a position lands on the widget's centre, so the box needs a size
    // first.
    box.resize(30, 24);
    EXPECT_TRUE(box.isChecked());
    QTest::mouseClick(&box, Qt::LeftButton);
    QTest::mouseClick(&box, Qt::LeftButton);
    EXPECT_EQ(toggles, (std::vector<bool>{false, true}));

    // Calling an empty std::function throws, so the box has to check for a callback first; the
    // click must still change its state.
    QuarnNSCheckbox silent(false, {});
    silent.resize(30, 24);
    QTest::mouseClick(&silent, Qt::LeftButton);
    EXPECT_TRUE(silent.isChecked());
}

// One box is painted under a light palette, a dark one and the light one again. As it is never
// rebuilt, a tint fixed at construction would fail the second or third check.
TEST(QuarnNSCheckbox, IsTintedLikeTheKitsCheckboxInEitherScheme)
{
    test::ApplicationPalette light(test::lightPalette());
    QuarnNSCheckbox box(true, {});
    box.resize(30, 24);
    // Samples the fill two pixels in from the box's top left corner, not at its middle.
    const QPoint centre = bookmarkBoxRect(box.rect()).topLeft() + QPoint(2, 2);
    EXPECT_EQ(rendered(box).pixelColor(centre), Color::appPrimary().light());
    {
        // Lives only in this block; when it ends, the light palette applies again for the last
        // check.
        test::ApplicationPalette dark(test::darkPalette());
        EXPECT_EQ(rendered(box).pixelColor(centre), SystemColor::orange().dark());
    }
    EXPECT_EQ(rendered(box).pixelColor(centre), Color::appPrimary().light());
}

// A table of three rows, the second bookmarked, shown by a controller.
class BookmarkBoxesTest : public ::testing::Test {
protected:
    BookmarkBoxesTest()
    {
        data->setSelectedRowIDs({"id1"});
        controller.resize(600, 300);
        controller.show();
        // Pending layout and paint events run first, so that the tests ask for row rectangles of a
        // table already laid out.
        QCoreApplication::processEvents();
    }

    // The box of a row, in the viewport's coordinates and in the controller's.
    QRect cellBox(int row)
    {
        // Worked out anew on each call, so it follows any change of layout. Clicks go to the
        // viewport and use this rectangle as it is; pixels of the rendered controller need
        // inController first.
        return bookmarkBoxRect(controller.tableView()->visualRect(controller.model().index(row, 0)));
    }
    QPoint inController(const QPoint& point) const
    {
        return controller.tableView()->viewport()->mapTo(&controller, point);
    }

    // Must stay declared before the controller, whose initializer reads it.
    std::shared_ptr<MemoryTableData> data = makeData(3);
    // Mutable keeps the controller non-const inside the const inController. The scheduler given
    // last drops its work, so nothing delayed runs in these tests.
    mutable QuarnNSTableViewController controller{data, {}, "", false, std::nullopt, std::nullopt, std::nullopt,
                                          QuarnNSTableMenuAction::allMenuOptions(), true,
                                          [](std::chrono::milliseconds, std::function<void()>) {}};
};

TEST_F(BookmarkBoxesTest, HeaderAndRowBoxesShareTheTint)
{
    controller.selectAllRows(true);
    QCoreApplication::processEvents();
    // With no row selected, a selection's highlight plays no part in the sampled pixels.
    controller.tableView()->clearSelection();
    const QImage image = rendered(controller);
    const QColor tint = checkboxTint().resolved();
    auto* header = controller.headerCheckbox();
    // The header box is a widget with coordinates of its own; mapped to the controller, it can be
    // compared with the row boxes in one image.
    const QRect headerBox(header->mapTo(&controller, bookmarkBoxRect(header->rect()).topLeft()),
                          QSize(QuarnNSCheckbox::boxSize, QuarnNSCheckbox::boxSize));
    EXPECT_EQ(image.pixelColor(headerBox.topLeft() + QPoint(2, 2)), tint);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(image.pixelColor(inController(cellBox(row).topLeft() + QPoint(2, 2))), tint) << row;
        EXPECT_EQ(inController(cellBox(row).center()).x(), headerBox.center().x()) << "one column of boxes";
    }

    controller.selectAllRows(false);
    QCoreApplication::processEvents();
    // Row 1 was bookmarked from the start, so losing the tint shows that the removal reached its
    // box too.
    EXPECT_NE(rendered(controller).pixelColor(inController(cellBox(1).topLeft() + QPoint(2, 2))), tint);
}

TEST_F(BookmarkBoxesTest, AClickOnTheHeaderBoxBookmarksEveryShownRowAndTheNextClearsThem)
{
    auto* header = controller.headerCheckbox();
    // One bookmarked row of three leaves the header off, so the first click adds the missing two
    // instead of clearing.
    ASSERT_FALSE(header->isChecked());
    QTest::mouseClick(header, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(data->selectedRowIDs(), (std::set<std::string>{"id0", "id1", "id2"}));
    EXPECT_TRUE(header->isChecked());
    QTest::mouseClick(header, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(data->selectedRowIDs().empty());
    EXPECT_FALSE(header->isChecked());
}

TEST_F(BookmarkBoxesTest, AClickOnARowsBoxTogglesItsBookmarkAndBesideItOnlySelects)
{
    auto* viewport = controller.tableView()->viewport();
    // Each click changes its own row alone: {id1} becomes {id0, id1}, then the click on row 1
    // leaves {id0}.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, cellBox(0).center());
    QCoreApplication::processEvents();
    EXPECT_EQ(data->selectedRowIDs(), (std::set<std::string>{"id0", "id1"}));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, cellBox(1).center());
    QCoreApplication::processEvents();
    EXPECT_EQ(data->selectedRowIDs(), (std::set<std::string>{"id0"}));

    // Four pixels left of the box, at its height: the click selects row 2, but the bookmarks stay
    // {id0}.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(cellBox(2).left() - 4, cellBox(2).center().y()));
    QCoreApplication::processEvents();
    EXPECT_EQ(data->selectedRowIDs(), (std::set<std::string>{"id0"}));
    // Without a selection, value(0) gives an invalid index whose row is -1, so the check fails
    // instead of reading past the list.
    EXPECT_EQ(controller.tableView()->selectionModel()->selectedRows().value(0).row(), 2);
}

TEST(QuarnNSIconCellView, DrawsTheIconCentredOverTheRowsTint)
{
    QStandardItemModel model(2, 1);
    QPixmap red(64, 64); // scaled down to the cell
    red.fill(Qt::red);
    for (int row = 0; row < 2; ++row)
        model.setData(model.index(row, 0), red, Qt::DecorationRole);
    // Only row 1 is bookmarked; row 0 is the plain case to compare with.
    model.setData(model.index(1, 0), true, ResultsTableModel::IsBookmarkedRole);
    QuarnNSIconCellView cell;
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 60, 42);
    // Neither selected nor hovered, so a tint in the painted cell can come only from the bookmark.
    option.state = QStyle::State_Enabled;
    const auto paint = [&](int row) {
        QImage image(option.rect.size(), QImage::Format_ARGB32);
        // Starts white, so a pixel the cell leaves alone can be told from a tinted one.
        image.fill(Qt::white);
        QPainter painter(&image);
        cell.paint(&painter, option, model.index(row, 0));
        return image;
    };
    const QRect icon = QuarnNSIconCellView::imageRect(option.rect);
    // The height sets the size: 42 less 4 above and below is 34, and (60 - 34) / 2 puts the left
    // edge at 13.
    EXPECT_EQ(icon, QRect(13, 4, 34, 34)) << "the largest square inside the margins, centred";
    const QImage plain = paint(0);
    EXPECT_EQ(plain.pixelColor(icon.center()), QColor(Qt::red));
    // Red close to the corner as well shows that the scaled pixmap fills the whole square.
    EXPECT_EQ(plain.pixelColor(icon.topLeft() + QPoint(1, 1)), QColor(Qt::red));
    // The point (2, 2) lies outside the icon, which begins at (13, 4), so it shows the row's
    // background alone.
    EXPECT_EQ(plain.pixelColor(2, 2), QColor(Qt::white));
    const QImage bookmarked = paint(1);
    EXPECT_EQ(bookmarked.pixelColor(icon.center()), QColor(Qt::red));
    EXPECT_NE(bookmarked.pixelColor(2, 2), QColor(Qt::white));
}

} // namespace
} // namespace quarn::kit
