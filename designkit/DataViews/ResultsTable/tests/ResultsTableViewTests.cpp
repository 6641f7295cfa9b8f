/*
 * Exercises the results table from the choice of columns up to painted pixels, with no waiting on
 * real time. Plain tests check the columns, the model's roles and the menu actions; the fixture
 * then puts a real view over a three-row model and sends it keys and clicks. What the view decides
 * comes back through its onAction callback as pairs of action and row. Delayed work and the clock
 * are passed in, so a test runs queued work itself and moves time by adding to a number.
 */
#include "designkit/DataViews/ResultsTable/QuarnNSTableRowView.h"
#include "designkit/DataViews/ResultsTable/QuarnNSTableView.h"
#include "designkit/DataViews/ResultsTable/ResultsTableModel.h"
#include "designkit/DataViews/ResultsTable/TableTextCell.h"

#include "designkit/DataViews/ResultsTable/tests/ResultsTableTestSupport.h"

#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QTest>

#include <chrono>
#include <utility>
#include <vector>

namespace quarn::kit {
namespace {

using Action = QuarnNSTableMenuActionType;
using namespace std::chrono_literals;

std::vector<QString> qstrings(std::initializer_list<const char*> texts)
{
    std::vector<QString> result;
    for (const char* text : texts)
        result.push_back(QString::fromUtf8(text));
    return result;
}

TEST(ResultsTableColumns, KeepTheDataHeadersWithinTheLimitAfterTheFixedColumns)
{
    // Of these seven headers just Name and Size come back as data columns. The limit doesn't count
    // those: a limit of 2 leaves Name alone, although two were available. A limit of 0 still
    // leaves the checkbox column and, when asked for, hasNotes.
    const std::vector<std::string> headers{"Record No.", "Name", "Tag/s", "Bookmarked", "Note", "Plugin Record No.", "Size"};
    EXPECT_EQ(resultsTableColumns(headers, std::nullopt, true), qstrings({"checkbox", "hasNotes", "Name", "Size"}));
    EXPECT_EQ(resultsTableColumns(headers, std::nullopt, false), qstrings({"checkbox", "Name", "Size"}));
    EXPECT_EQ(resultsTableColumns(headers, 2, false), qstrings({"checkbox", "Name"}));
    EXPECT_EQ(resultsTableColumns(headers, 0, true), qstrings({"checkbox", "hasNotes"}));
}

TEST(ResultsTableModel, ShowsCellsOnOneLineTheNoteMarkAndBookmarks)
{
    auto data = makeData(3);
    data->setFilteredRows({data->rows()[0], data->rows()[1],
                           std::make_shared<ResultTableRow>("x", RowData{{"Name", "two\nlines\tand tab"}})});
    data->setSelectedRowIDs({"id1"});
    ResultsTableModel model(data, std::nullopt, true);
    ASSERT_EQ(model.rowCount(), 3);
    ASSERT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.index(0, 2).data().toString(), "Item 0");
    EXPECT_EQ(model.index(1, 1).data().toString(), QString::fromUtf8("📝"));
    EXPECT_EQ(model.index(0, 1).data().toString(), "");
    EXPECT_FALSE(model.index(2, 2).data().toString().contains('\n'));
    EXPECT_EQ(model.index(2, 2).data(Qt::ToolTipRole).toString(), "two\nlines\tand tab");
    EXPECT_EQ(model.index(1, 0).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
    EXPECT_EQ(model.index(0, 0).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
    EXPECT_TRUE(model.index(1, 3).data(ResultsTableModel::IsBookmarkedRole).toBool());
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "Name");
    // With three rows, 3 is just past the end and -1 just before the start; both must give an
    // empty answer.
    EXPECT_FALSE(model.rowAt(3));
    EXPECT_FALSE(model.isRowBookmarked(-1));
}

TEST(QuarnNSTableMenuActionType, TitlesKeysAndLists)
{
    using namespace QuarnNSTableMenuAction;
    EXPECT_EQ(fromRawValue(10), std::nullopt);
    EXPECT_EQ(fromRawValue(-1), std::nullopt);
    EXPECT_EQ(fromRawValue(9), Action::quicklook);
    EXPECT_EQ(allMenuOptions().size(), 9u);
    EXPECT_EQ(bookmarkMenuOptions(), std::vector<Action>(allMenuOptions().begin(), allMenuOptions().begin() + 5));
    const struct {
        Action action;
        const char* title;
        QKeySequence shortcut;
    } cases[]{
        {Action::click, "Click", {}},
        {Action::doubleClick, "Double Click", {}},
        {Action::bookmark, "Bookmark", QKeySequence(Qt::Key_Space)},
        {Action::bookmarkAll, "Bookmark All", QKeySequence(Qt::CTRL | Qt::Key_B)},
        {Action::removeAllBookmarks, "Remove All Bookmarks", QKeySequence(Qt::CTRL | Qt::Key_R)},
        {Action::addNote, "Add Note", QKeySequence(Qt::ALT | Qt::Key_N)},
        {Action::addNoteToBookmarks, "Add Note to Bookmarks", QKeySequence(Qt::ALT | Qt::Key_M)},
        {Action::removeNote, "Remove Note", QKeySequence(Qt::ALT | Qt::Key_D)},
        {Action::quicklook, "QuickLook", QKeySequence(Qt::CTRL | Qt::Key_P)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(title(c.action), c.title);
        EXPECT_EQ(shortcut(c.action), c.shortcut) << c.title;
    }
    EXPECT_EQ(title(Action::bookmark, true), "Remove Bookmark");
    EXPECT_EQ(title(Action::addNote, false, true), "Edit Note");
}

// Each item of the menu shows a drawing of ours.
TEST(QuarnNSTableMenuActionType, EverySymbolIsDrawn)
{
    // Ten raw values, each one valid; going past 9 would dereference an empty optional.
    for (int raw = 0; raw <= 9; ++raw) {
        const auto action = *QuarnNSTableMenuAction::fromRawValue(raw);
        for (const bool bookmarked : {false, true}) {
            const QString name = QuarnNSTableMenuAction::symbolName(action, bookmarked);
            if (name.isEmpty())
                continue; // the divider
            // A missing resource gives a null pixmap and so an image of height 0: the loops never
            // run and drawn stays false. One pixel more than half opaque is enough to pass.
            const QImage image = QIcon(":/quarn/symbols/" + name + ".svg").pixmap(24, 24).toImage();
            bool drawn = false;
            for (int y = 0; y < image.height() && !drawn; ++y)
                for (int x = 0; x < image.width() && !drawn; ++x)
                    drawn = image.pixelColor(x, y).alpha() > 128;
            EXPECT_TRUE(drawn) << name.toStdString();
        }
    }
}

// A view over a small table, with a timer and clock of the test's own.
class QuarnNSTableViewTest : public ::testing::Test {
protected:
    // Members are built in the order they are declared, so the model, the clock and the list
    // behind the two lambdas exist before the view can use them. They also outlive the view, which
    // is destroyed ahead of them; keep that order when adding members.
    QuarnNSTableViewTest()
        : data(makeData(3))
        , model(data, std::nullopt, true)
        , view(nullptr, [this](std::chrono::milliseconds delay, std::function<void()> work) {
            scheduled.emplace_back(delay, std::move(work));
        }, [this] { return now; })
    {
        view.setModel(&model);
        // The view doesn't own its delegate; having the view as parent is what frees it.
        view.setItemDelegate(new TableTextCell(&view));
        view.menuOptions = QuarnNSTableMenuAction::allMenuOptions();
        view.isRowBookmarked = [this](int row) { return model.isRowBookmarked(row); };
        view.hasNote = [this](int row) { return model.rowAt(row) && model.rowAt(row)->hasNote(); };
        view.onAction = [this](Action action, int row) { reports.emplace_back(action, row); };
        view.resize(600, 300);
        view.show();
    }

    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&view, Qt::Key(key), modifiers);
    }

    int selected() const
    {
        // selectedRows lists a row when all its columns are selected, so -1 means no full row,
        // even if a single cell is current.
        const auto rows = view.selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.first().row();
    }

    std::shared_ptr<MemoryTableData> data;
    ResultsTableModel model;
    double now = 1000;
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> scheduled;
    QuarnNSTableView view;
    std::vector<std::pair<Action, int>> reports;
};

TEST_F(QuarnNSTableViewTest, SpaceBookmarksThenSelectsTheNextRowAfterATenthOfASecond)
{
    // Space works in two steps: the report goes out at once, and the move to the next row waits in
    // scheduled, so row 1 stays selected until the queued work is run. In the second round Alt and
    // Shift are held too and don't stop the bookmark; row 2 is the last of three, so the move has
    // nowhere to go.
    view.selectRow(1);
    press(Qt::Key_Space);
    EXPECT_EQ(reports, (std::vector<std::pair<Action, int>>{{Action::bookmark, 1}}));
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].first, 100ms);
    EXPECT_EQ(selected(), 1);
    scheduled[0].second();
    EXPECT_EQ(selected(), 2);

    // On the last row the same row is selected again.
    press(Qt::Key_Space, Qt::AltModifier | Qt::ShiftModifier);
    ASSERT_EQ(scheduled.size(), 2u);
    scheduled[1].second();
    EXPECT_EQ(selected(), 2);
    EXPECT_EQ(reports.back(), std::make_pair(Action::bookmark, 2));
}

TEST_F(QuarnNSTableViewTest, ShortcutsNeedTheirModifierAndASelectedRow)
{
    press(Qt::Key_B, Qt::ControlModifier);
    EXPECT_TRUE(reports.empty()) << "no selected row";
    view.selectRow(0);
    // An empty reported means that the key must report nothing. The needed modifier must be held,
    // but an extra one does no harm here: Ctrl+Alt+B still counts as Bookmark All, while N alone
    // and Alt+P do nothing.
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::optional<Action> reported;
    } cases[]{
        {Qt::Key_B, Qt::ControlModifier | Qt::AltModifier, Action::bookmarkAll},
        {Qt::Key_R, Qt::ControlModifier, Action::removeAllBookmarks},
        {Qt::Key_N, Qt::AltModifier, Action::addNote},
        {Qt::Key_N, Qt::NoModifier, std::nullopt},
        {Qt::Key_M, Qt::AltModifier, Action::addNoteToBookmarks},
        {Qt::Key_D, Qt::AltModifier, Action::removeNote},
        {Qt::Key_P, Qt::ControlModifier, Action::quicklook},
        {Qt::Key_P, Qt::AltModifier, std::nullopt},
    };
    for (const auto& c : cases) {
        reports.clear();
        press(c.key, c.modifiers);
        if (c.reported)
            EXPECT_EQ(reports, (std::vector<std::pair<Action, int>>{{*c.reported, 0}})) << c.key;
        else
            EXPECT_TRUE(reports.empty()) << c.key;
    }

    // An action that is not offered falls through to the table's own handling.
    view.menuOptions = QuarnNSTableMenuAction::bookmarkMenuOptions();
    reports.clear();
    press(Qt::Key_N, Qt::AltModifier);
    EXPECT_TRUE(reports.empty());
}

TEST_F(QuarnNSTableViewTest, ArrowKeysMoveAtMostOncePerFifthOfASecond)
{
    // On the clock, the press at 1000 moves to row 1, the one at 1000.1 is dropped and the one at
    // 1000.25 moves to row 2. That last press comes 0.15 s after the dropped one but 0.25 s after
    // the last move, so a dropped press must not restart the 0.2 s window.
    view.setCurrentIndex(model.index(0, 2));
    press(Qt::Key_Down);
    EXPECT_EQ(view.currentIndex().row(), 1);
    now += 0.1;
    press(Qt::Key_Down);
    EXPECT_EQ(view.currentIndex().row(), 1) << "dropped inside the window";
    now += 0.15;
    press(Qt::Key_Down);
    EXPECT_EQ(view.currentIndex().row(), 2);
}

TEST_F(QuarnNSTableViewTest, ContextMenuReadsAfterTheRowAndReportsForIt)
{
    data->setSelectedRowIDs({"id1"});
    const auto menu = view.buildContextMenu(1);
    QStringList texts;
    for (const QAction* item : menu->actions())
        texts << (item->isSeparator() ? QStringLiteral("-") : item->text());
    EXPECT_EQ(texts, QStringList({"QuickLook", "-", "Remove Bookmark", "Bookmark All", "Remove All Bookmarks", "-",
                                  "Edit Note", "Add Note to Bookmarks", "Remove Note"}));
    EXPECT_EQ(menu->title(), "More options");
    // Separators count as actions, so index 2 is the bookmark item, after QuickLook and the first
    // separator.
    EXPECT_EQ(view.buildContextMenu(0)->actions()[2]->text(), "Bookmark");

    // Building menus above didn't make one the view's own; until a right click opens one, a menu
    // action is dropped.
    view.handleMenuAction(2);
    EXPECT_TRUE(reports.empty()) << "no menu yet";

    // The click must open the menu without blocking, or mouseClick would not return and the checks
    // below would never run.
    QTest::mouseClick(view.viewport(), Qt::RightButton, {}, view.visualRect(model.index(2, 2)).center());
    EXPECT_EQ(view.lastRightClickedRow, 2);
    EXPECT_EQ(selected(), 2);
    ASSERT_TRUE(view.contextMenu());
    EXPECT_TRUE(view.contextMenu()->isVisible());
    view.contextMenu()->actions()[3]->trigger();
    EXPECT_EQ(reports, (std::vector<std::pair<Action, int>>{{Action::bookmarkAll, 2}}));
    reports.clear();
    // 11 is beyond the last raw value, 9, so it is ignored even with the menu open.
    view.handleMenuAction(11);
    EXPECT_TRUE(reports.empty());
    view.contextMenu()->close();
}

TEST_F(QuarnNSTableViewTest, ClicksReportClickThenDoubleClick)
{
    const QPoint point = view.visualRect(model.index(1, 2)).center();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, point);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, point);
    // mouseDClick sends an ordinary press and release before the double click, so further click
    // reports may lie in between; the first and last ones are fixed.
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports.front(), std::make_pair(Action::click, 1));
    EXPECT_EQ(reports.back(), std::make_pair(Action::doubleClick, 1));
    EXPECT_EQ(selected(), 1);
}

TEST_F(QuarnNSTableViewTest, BookmarkedRowsArePaintedWithTheBookmarkTint)
{
    data->setSelectedRowIDs({"id2"});
    model.reloadAll();
    // Selection and alternating row colours would mix with the tint; with both off, a plain row's
    // background is exactly the base colour.
    view.clearSelection();
    view.setAlternatingRowColors(false);
    QImage image(view.viewport()->size(), QImage::Format_ARGB32);
    view.viewport()->render(&image);
    const QColor base = view.palette().color(QPalette::Base);
    const QColor fill = QuarnNSTableRowView::bookmarkedFill();
    // The tint is blended over the base, fill times alpha plus base times the rest: with alpha
    // 0.25, a fill channel of 0 over a base of 1 gives 0.75. The tolerance of 2 below absorbs
    // rounding to 8 bits.
    const auto expected = QColor::fromRgbF(fill.redF() * fill.alphaF() + base.redF() * (1 - fill.alphaF()),
                                           fill.greenF() * fill.alphaF() + base.greenF() * (1 - fill.alphaF()),
                                           fill.blueF() * fill.alphaF() + base.blueF() * (1 - fill.alphaF()));
    const QRect bookmarked = view.visualRect(model.index(2, 3));
    const QRect plain = view.visualRect(model.index(0, 3));
    const QColor tinted = image.pixelColor(bookmarked.right() - 2, bookmarked.top() + 2);
    EXPECT_NEAR(tinted.red(), expected.red(), 2);
    EXPECT_NEAR(tinted.green(), expected.green(), 2);
    EXPECT_NEAR(tinted.blue(), expected.blue(), 2);
    EXPECT_EQ(image.pixelColor(plain.right() - 2, plain.top() + 2), base);
}

} // namespace
} // namespace quarn::kit
