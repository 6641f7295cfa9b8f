/*
 * Exercises the browser's table over a real view model: cell text, column limits, chevron clicks,
 * selection in both directions and painting. Clicks are sent to the table's viewport, change the
 * model and come back as new rows. A folder's first expansion reads the disk off the main thread,
 * so tests wait for it before they count rows. Painting is judged by the colours in a grabbed
 * image. The benchmark at the end measures main-thread stalls for a large folder and uses the log
 * to count how often the rows are built.
 */
#include "designkit/Controls/SystemStyle.h"
#include "designkit/DataViews/FileBrowser/FileSystemView.h"
#include "designkit/DataViews/tests/FileBrowserTestSupport.h"
#include "designkit/DataViews/tests/PreviewTestSupport.h"
#include "designkit/tests/ControlTestSupport.h"
#include "testing/StallMeter.h"
#include "testing/TemporaryDirectory.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>

namespace quarn::kit {
namespace {

using testing::touch;
using quarn::testing::TemporaryDirectory;


// Reads the model's display text, which is the full string even where the painted cell cuts it
// short.
QString cellText(const FileSystemView& view, int row, int column)
{
    return view.table()->model()->index(row, column).data().toString();
}

// Whether some pixel of `area` in the shown view is close to `color`.
bool shows(FileSystemView& view, const QRect& area, const QColor& color)
{
    const QImage image = view.table()->viewport()->grab().toImage();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // The grabbed image can be larger than the viewport on a dense screen, so view
            // coordinates are scaled to image pixels. With a viewport 800 wide and an image 1600
            // wide, x = 10 reads pixel 20.
            const QColor pixel = image.pixelColor(x * image.width() / view.table()->viewport()->width(),
                                                  y * image.height() / view.table()->viewport()->height());
            // Each channel may differ by up to 23, which leaves room for smoothed edges. Red 230
            // passes for 250, red 220 does not.
            if (std::abs(pixel.red() - color.red()) < 24 && std::abs(pixel.green() - color.green()) < 24 &&
                std::abs(pixel.blue() - color.blue()) < 24)
                return true;
        }
    }
    return false;
}

// "folder/inner/deep.txt", "folder/x.txt", and a file with a long name.
class FileSystemViewTest : public ::testing::Test {
protected:
    // The view is shown here because the tests click in it, measure it and grab its pixels.
    FileSystemViewTest()
    {
        view.resize(800, 400);
        view.show();
    }

    // Returns a value only so that it can initialise a member, which makes the tree exist before
    // the model is constructed.
    static bool makeTree(const TemporaryDirectory& root, const std::string& longName)
    {
        std::filesystem::create_directories(root / "folder" / "inner");
        touch(root / "folder" / "inner" / "deep.txt");
        touch(root / "folder" / "x.txt", 2048);
        touch(root / longName);
        return true;
    }

    // 150 characters in all: far too wide for the column, yet within the usual limit of 255 for a
    // file name.
    const std::string longName = "a-very-long-file-name-" + std::string(120, 'm') + "-end.txt";
    TemporaryDirectory root;
    // Members are initialised in the order they are declared. This one has to stay after root and
    // longName, which it uses, and before model, which lists the directory in its constructor. The
    // view comes last because it refers to the model, and so it is also destroyed first.
    const bool made = makeTree(root, longName);
    FileSystemViewModel model{root.path().string()};
    FileSystemView view{model};
};

TEST_F(FileSystemViewTest, ShowsTheFourColumnsAndOneRowPerRootItem)
{
    const auto* header = view.table()->horizontalHeader();
    QStringList titles;
    for (int column = 0; column < header->count(); ++column)
        titles << view.table()->model()->headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(titles, (QStringList{"Name", "Date Modified", "Size", "Kind"}));
    ASSERT_EQ(view.table()->model()->rowCount(), 2);
    EXPECT_EQ(cellText(view, 0, 0), "folder");
    EXPECT_EQ(cellText(view, 0, 2), "0 bytes") << "a folder has no size";
    EXPECT_EQ(cellText(view, 0, 3), "Folder");
    // The file's date changes with each run, so only the form of the text is checked.
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}$").match(cellText(view, 0, 1)).hasMatch())
        << cellText(view, 0, 1).toStdString();
    EXPECT_TRUE(view.chevronRect(1).isEmpty()) << "a file has no chevron";
    EXPECT_FALSE(view.chevronRect(0).isEmpty());

    FileSystemViewModel empty((root / "missing").string());
    FileSystemView emptyView(empty);
    EXPECT_EQ(emptyView.table()->model()->rowCount(), 0);
    EXPECT_EQ(emptyView.table()->model()->columnCount(), 4);
}

TEST_F(FileSystemViewTest, ColumnsCannotBeMadeNarrowerThanTheirMinimum)
{
    // The header edges are dragged with the mouse, so the window has to be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto* header = view.table()->horizontalHeader();
    const struct {
        int column;
        int minimum;
    } columns[]{{0, 200}, {1, 150}, {2, 80}};
    for (const auto& c : columns) {
        // Widening by 20 first proves that the drag reaches this edge. The stop at the minimum in
        // the second drag is then the limit at work and not a missed grip.
        test::dragSectionEdge(header, c.column, 20);
        ASSERT_EQ(header->sectionSize(c.column), FileSystemView::idealColumnWidths[c.column] + 20) << c.column;
        test::dragSectionEdge(header, c.column, -300);
        EXPECT_EQ(header->sectionSize(c.column), c.minimum) << c.column;
    }
    // "Kind" fills what is left of the width, but never less than its minimum.
    view.resize(450, 300);
    // Lets the new size reach the header before it is measured. The other columns are now at 200,
    // 150 and 80, together 430, which leaves at most 20 of the 450. A width of 100 or more can
    // therefore only come from the minimum of "Kind".
    QCoreApplication::processEvents();
    EXPECT_GE(header->sectionSize(3), 100);
}

TEST_F(FileSystemViewTest, TheChevronOpensAndClosesWithoutSelecting)
{
    QTest::mouseClick(view.table()->viewport(), Qt::LeftButton, {}, view.chevronRect(0).center());
    ASSERT_TRUE(testing::finishDiskReads(model));
    // "folder", its two entries "inner" and "x.txt", and the file with the long name.
    ASSERT_EQ(view.table()->model()->rowCount(), 4);
    EXPECT_EQ(cellText(view, 1, 0), "inner");
    EXPECT_EQ(cellText(view, 2, 2), "2 KB");
    EXPECT_FALSE(model.selectedItemID());
    EXPECT_GT(view.chevronRect(1).left(), view.chevronRect(0).left()) << "children are indented";
    // One level deeper moves the chevron by exactly one indent and one gap.
    EXPECT_EQ(view.chevronRect(1).left() - view.chevronRect(0).left(),
              FileSystemView::indentWidth + FileSystemView::spacing);

    QTest::mouseClick(view.table()->viewport(), Qt::LeftButton, {}, view.chevronRect(1).center());
    ASSERT_TRUE(testing::finishDiskReads(model));
    EXPECT_EQ(view.table()->model()->rowCount(), 5);
    QTest::mouseClick(view.table()->viewport(), Qt::LeftButton, {}, view.chevronRect(0).center());
    EXPECT_EQ(view.table()->model()->rowCount(), 2) << "every descendant row goes at once";
    // Nothing has to be waited for here: the children are still in memory, so the rows return
    // within the click.
    QTest::mouseClick(view.table()->viewport(), Qt::LeftButton, {}, view.chevronRect(0).center());
    EXPECT_EQ(view.table()->model()->rowCount(), 5) << "the inner folder is still open";
}

TEST_F(FileSystemViewTest, ClickingARowSelectsItsItemInTheModel)
{
    // The click lands in the "Kind" column, away from the name, so it shows that other cells of a
    // row select its item too.
    const QRect cell = view.table()->visualRect(view.table()->model()->index(1, 3));
    QTest::mouseClick(view.table()->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(model.getSelectedItemURLAndPath().path, (root / longName).string());
    // The other direction: a selection set in the model has to show up in the table.
    model.setSelectedItemID(model.items()[0]->id);
    EXPECT_EQ(view.table()->selectionModel()->selectedRows().value(0).row(), 0) << "the model's selection shows";
}

TEST_F(FileSystemViewTest, DrawsFolderAndFileIconsAndCutsLongNamesInTheMiddle)
{
    const int side = FileSystemView::iconSide;
    // QRect::right() is the last column inside the rectangle, so the extra 1 steps just past the
    // chevron before the gap is added.
    const QRect folderIcon(view.chevronRect(0).right() + FileSystemView::spacing + 1, view.chevronRect(0).top(), side,
                           side);
    const QRect cell = view.table()->visualRect(view.table()->model()->index(1, 0));
    // A file has a spacer where a folder has its chevron, so its icon is found from the cell's
    // left edge.
    const QRect fileIcon(cell.left() + FileSystemView::fileSpacerWidth + FileSystemView::spacing,
                         cell.center().y() - side / 2, side, side);
    EXPECT_TRUE(shows(view, folderIcon, SystemColor::yellow().resolved()));
    // The colour of the other icon must be absent, which catches icons that were swapped or drawn
    // in the wrong place.
    EXPECT_FALSE(shows(view, folderIcon, SystemColor::blue().resolved()));
    EXPECT_TRUE(shows(view, fileIcon, SystemColor::blue().resolved()));
    EXPECT_FALSE(shows(view, fileIcon, SystemColor::yellow().resolved()));
    // The name's end is drawn: the cut falls in the middle, not at the end.
    const QRect nameEnd(cell.right() - 40, cell.top(), 40, cell.height());
    EXPECT_TRUE(shows(view, nameEnd, Color::textPrimary().resolved()));
}

// The rows the model built since the last look, by its log: one line for
// each expanded folder each time it flattens the tree.
long rowBuilds()
{
    return std::ranges::count_if(testing::takeLogLines(),
                                 [](const std::string& line) { return line.starts_with("DEBUG ➕ Added "); });
}

// A folder of 10 000 entries, opened as the root and expanded as a subfolder,
// then scrolled. The root loads before the model's constructor returns, so its
// whole load is a stall; the subfolder is read off the main thread, which then
// builds the rows once, and scrolling draws from the rows kept. Printed for the
// benchmark script: the main thread's longest stall, as time passed (which
// grows with the machine's load) and as processor time used within it.
TEST(FileSystemViewBenchmark, ATenThousandEntryFolderExpandsAndScrollsWithoutAStall)
{
    constexpr int entryCount = 10'000;
    TemporaryDirectory root;
    std::filesystem::create_directories(root / "big");
    for (int index = 0; index < entryCount; ++index)
        touch(root / "big" / ("entry-" + std::to_string(index) + ".dat"));

    QElapsedTimer timer;
    timer.start();
    const FileSystemViewModel bigRoot((root / "big").string());
    const qint64 rootOpening = timer.elapsed();
    ASSERT_EQ(bigRoot.items().size(), static_cast<std::size_t>(entryCount));

    FileSystemViewModel model(root.path().string());
    FileSystemView view(model);
    view.resize(800, 600);
    view.show();
    // The count is dropped: this call only clears the lines written while the model and view were
    // set up.
    rowBuilds();

    quarn::testing::StallMeter meter;
    timer.restart();
    model.toggleExpansion(model.items()[0]->id);
    EXPECT_TRUE(model.isReadingDisk()) << "the expansion read the folder before it returned";
    // Still the single closed folder, so no rows were built during the call itself.
    EXPECT_EQ(view.table()->model()->rowCount(), 1);
    ASSERT_TRUE(testing::runUntil([&] { return view.table()->model()->rowCount() == entryCount + 1; }));
    QCoreApplication::processEvents(); // the rows' first paint
    const qint64 expansion = timer.elapsed();
    // Both readings are taken before the meter is reset for scrolling.
    const qint64 expansionStall = meter.longest();
    const double expansionBusiest = meter.busiest();
    EXPECT_EQ(rowBuilds(), 1) << "the expansion built the rows more than once";

    meter.reset();
    auto* scrollBar = view.table()->verticalScrollBar();
    for (int step = 1; step <= 20; ++step) {
        // Multiplying before dividing keeps the steps even in whole numbers: with a maximum of
        // 9980 the first step goes to 499 and the last to 9980. With step / 20 worked out first,
        // all steps but the last would be 0.
        scrollBar->setValue(scrollBar->maximum() * step / 20);
        // Paints every position; without it the updates could merge into a single paint at the
        // end.
        QCoreApplication::processEvents();
    }
    const qint64 scrollStall = meter.longest();
    const double scrollBusiest = meter.busiest();
    EXPECT_EQ(rowBuilds(), 0) << "scrolling built the rows again";
    std::cout << "root of " << entryCount << " entries: opened in " << rootOpening << " ms (all on the main thread)\n"
              << "subfolder of " << entryCount << " entries: expanded in " << expansion
              << " ms, longest main-thread stall " << expansionStall << " ms (" << static_cast<int>(expansionBusiest)
              << " ms of processor time)\n"
              << "scrolling through it in 20 steps: longest main-thread stall " << scrollStall << " ms ("
              << static_cast<int>(scrollBusiest) << " ms of processor time)\n";
}

} // namespace
} // namespace quarn::kit
