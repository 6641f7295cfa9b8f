/*
 * Turns mouse presses, menu choices and keys on a table into row actions, all passed to the
 * onAction callback by report. Mouse presses name the row under the pointer, keys act on the
 * selected row, and menu items act on the row remembered when the menu was opened. The menuOptions
 * list decides both what the menu offers and which keys work. Time and delayed work go through a
 * clock and a scheduler that the caller may replace.
 */
#include "designkit/DataViews/ResultsTable/QuarnNSTableView.h"

#include "core/Utils/QLogger.h"
#include "designkit/DataViews/ResultsTable/ResultsTableModel.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

namespace quarn::kit {

namespace {

using Action = QuarnNSTableMenuActionType;

void logRowAction(const char* what, int row)
{
    QLogger::log(std::string(what) + std::to_string(row), QLogger::LogLevel::info);
}

// The key's text as typed without modifiers; none for keys that have none.
std::optional<QString> charactersIgnoringModifiers(const QKeyEvent& event)
{
    const int key = event.key();
    if (key == Qt::Key_Space)
        return QStringLiteral(" ");
    // Built from the key code, so Shift and Ctrl do not change the result: Qt::Key_B is one past
    // Qt::Key_A and gives "b" in each case.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return QString(QChar(key - Qt::Key_A + 'a'));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return QString(QChar(key));
    // With Ctrl or Alt held the event's text may be a control character or another symbol, so such
    // keys count as having no text.
    if (!event.text().isEmpty() && !(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return event.text();
    return std::nullopt;
}

} // namespace

QuarnNSTableView::QuarnNSTableView(QWidget* parent, Scheduler scheduler, Clock clock)
    : QTableView(parent)
    , scheduler_(std::move(scheduler))
    , clock_(std::move(clock))
{
    if (!scheduler_) {
        scheduler_ = [this](std::chrono::milliseconds delay, std::function<void()> work) {
            // The view is the timer's context object, so Qt drops the pending work if the view is
            // destroyed first.
            QTimer::singleShot(delay, this, std::move(work));
        };
    }
    if (!clock_)
        clock_ = [] { return QDateTime::currentMSecsSinceEpoch() / 1000.0; };
    // selectedRow relies on these two settings: whole rows are selected, and at most one by the
    // user, so the first selected row is the one meant.
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAlternatingRowColors(true);
    // Rows are set apart by their alternating backgrounds alone, so a tinted or
    // selected row is one band from edge to edge.
    setShowGrid(false);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setSortIndicatorShown(true);
}

QuarnNSTableView::~QuarnNSTableView() = default;

std::unique_ptr<QMenu> QuarnNSTableView::buildContextMenu(int row)
{
    auto menu = std::make_unique<QMenu>(QStringLiteral("More options"));
    // The row callbacks are optional; without them a row counts as not bookmarked and without a
    // note. They are asked once per menu, so the titles show the state at the time it is built.
    const bool bookmarked = isRowBookmarked && isRowBookmarked(row);
    const bool annotated = hasNote && hasNote(row);
    for (const Action action : menuOptions) {
        if (action == Action::divider) {
            menu->addSeparator();
            continue;
        }
        const QString symbol = QuarnNSTableMenuAction::symbolName(action, bookmarked);
        QAction* item = menu->addAction(QIcon(QStringLiteral(":/quarn/symbols/%1.svg").arg(symbol)),
                                        QuarnNSTableMenuAction::title(action, bookmarked, annotated));
        item->setShortcut(QuarnNSTableMenuAction::shortcut(action));
        // The item carries the raw value, which handleMenuAction turns back into an action when
        // the item is chosen.
        item->setData(QuarnNSTableMenuAction::rawValue(action));
        connect(item, &QAction::triggered, this, [this, item] { handleMenuAction(item->data().toInt()); });
    }
    return menu;
}

void QuarnNSTableView::makeContextMenu(int row, const QPoint& point)
{
    // Remembered because the choice comes later, after this call has returned, and
    // handleMenuAction has no other source for the row.
    lastRightClickedRow = row;
    selectRow(row);
    delete contextMenu_;
    // popup returns at once, so the menu must outlive this function; hence the release from the
    // unique_ptr.
    contextMenu_ = buildContextMenu(row).release();
    contextMenu_->setAttribute(Qt::WA_DeleteOnClose);
    // The point is in viewport coordinates, as in the mouse events, so it is mapped through the
    // viewport and not the table, whose headers would shift it.
    contextMenu_->popup(viewport()->mapToGlobal(point));
}

void QuarnNSTableView::handleMenuAction(int rawValue)
{
    const auto action = QuarnNSTableMenuAction::fromRawValue(rawValue);
    if (action && lastRightClickedRow)
        report(*action, *lastRightClickedRow);
}

void QuarnNSTableView::selectNextRow(int row)
{
    if (!model())
        return;
    // In a table of 10 rows, row 8 moves on to 9, while row 9 has no successor and is selected
    // again.
    if (row + 1 < model()->rowCount()) {
        selectRow(row + 1);
        scrollTo(model()->index(row + 1, 0));
    } else {
        selectRow(row);
    }
}

void QuarnNSTableView::mousePressEvent(QMouseEvent* event)
{
    // rowAt gives -1 below the last row; such a press reports nothing and goes to the base class.
    const int row = rowAt(event->position().toPoint().y());
    if (event->button() == Qt::RightButton && row >= 0) {
        logRowAction("Right Clicked row: ", row);
        makeContextMenu(row, event->position().toPoint());
        return;
    }
    if (event->button() == Qt::LeftButton && row >= 0) {
        logRowAction("Single Clicked row: ", row);
        // Reported before the base class handles the press, so the selection may still be on the
        // previous row; the callback should use the row it is given.
        report(Action::click, row);
    }
    QTableView::mousePressEvent(event);
}

void QuarnNSTableView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int row = rowAt(event->position().toPoint().y());
    if (event->button() == Qt::LeftButton && row >= 0) {
        logRowAction("Double Clicked row: ", row);
        // The first press of a double click has already gone through mousePressEvent, so the
        // callback gets click and then doubleClick.
        report(Action::doubleClick, row);
    }
    QTableView::mouseDoubleClickEvent(event);
}

void QuarnNSTableView::contextMenuEvent(QContextMenuEvent* event)
{
    // Right clicks are handled on the press; this is the Menu key.
    if (event->reason() != QContextMenuEvent::Keyboard)
        return;
    const int row = selectedRow();
    if (row < 0)
        return;
    // The Menu key has no pointer position to go by, so the menu opens at the middle of the row's
    // first cell.
    makeContextMenu(row, visualRect(model()->index(row, 0)).center());
}

void QuarnNSTableView::keyPressEvent(QKeyEvent* event)
{
    // A copy gives the cell's whole text, not the part drawn.
    if (event->matches(QKeySequence::Copy) && currentIndex().isValid()) {
        // Cells without a whole text fall back to their display text.
        const QVariant whole = currentIndex().data(ResultsTableModel::WholeTextRole);
        QGuiApplication::clipboard()->setText((whole.isValid() ? whole : currentIndex().data()).toString());
        event->accept();
        return;
    }
    const auto characters = charactersIgnoringModifiers(*event);
    const bool isArrow = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down;
    if (!characters && !isArrow) {
        QTableView::keyPressEvent(event);
        return;
    }
    if (isArrow) {
        const double now = clock_();
        // Arrow presses that follow too soon, as when the key is held down, are swallowed. They
        // leave lastSelectionChange alone, so they do not prolong the wait and the selection keeps
        // moving at a limited pace.
        if (now - lastSelectionChange < selectionDebounceInterval) {
            event->accept();
            return;
        }
        lastSelectionChange = now;
    }
    for (const Action action : menuOptions) {
        const Qt::KeyboardModifier needed = QuarnNSTableMenuAction::modifier(action);
        // The characters are never an empty string, so actions without a key, such as the divider,
        // cannot match. Only a required modifier is checked: B without Ctrl is passed over, while
        // Space bookmarks whichever modifiers are held.
        if (!characters || *characters != QuarnNSTableMenuAction::keyText(action)
            || (needed != Qt::NoModifier && !(event->modifiers() & needed)))
            continue;
        const int row = selectedRow();
        // Without a selected row no action is reported, and the key ends up with the base class
        // below.
        if (row < 0)
            continue;
        report(action, row);
        if (action == Action::bookmark) {
            // A scheduler given by the caller may run this after the view is gone, hence the
            // QPointer. The row is captured now, so the step is counted from the bookmarked row
            // even if the selection moves in the meantime.
            scheduler_(nextRowDelay, [view = QPointer<QuarnNSTableView>(this), row] {
                if (view)
                    view->selectNextRow(row);
            });
        }
        event->accept();
        return;
    }
    // Arrow keys that passed the time check arrive here, and the base class moves the selection.
    QTableView::keyPressEvent(event);
}

void QuarnNSTableView::report(Action action, int row)
{
    if (onAction)
        onAction(action, row);
}

int QuarnNSTableView::selectedRow() const
{
    // A view without a model has no selection model, so this gives -1 like an empty selection, and
    // callers test for a negative row.
    const auto rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList{};
    return rows.isEmpty() ? -1 : rows.first().row();
}

} // namespace quarn::kit
