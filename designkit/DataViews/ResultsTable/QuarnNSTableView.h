#pragma once

// The results table's view: a QTableView that reports clicks, offers the row
// actions in a context menu ("More options", on a right click or the Menu key)
// and fires them by their keys; Space bookmarks and then moves to the next row.

#include "designkit/DataViews/ResultsTable/QuarnNSTableMenuActionType.h"

#include <QMenu>
#include <QPointer>
#include <QTableView>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>


namespace quarn::kit {

class QuarnNSTableView : public QTableView {
    Q_OBJECT

public:
    // Runs work on the main thread after a delay; tests put in one of their own.
    using Scheduler = std::function<void(std::chrono::milliseconds, std::function<void()>)>;
    // Seconds since 1970.
    using Clock = std::function<double()>;

    static constexpr std::chrono::milliseconds nextRowDelay{100};

    explicit QuarnNSTableView(QWidget* parent = nullptr, Scheduler scheduler = {}, Clock clock = {});
    ~QuarnNSTableView() override;

    std::vector<QuarnNSTableMenuActionType> menuOptions;
    std::function<bool(int row)> isRowBookmarked;
    std::function<bool(int row)> hasNote;
    std::function<void(QuarnNSTableMenuActionType, int row)> onAction;
    std::optional<int> lastRightClickedRow;
    double lastSelectionChange = 0;
    const double selectionDebounceInterval = 0.2;

    // The "More options" menu for `row`, as makeContextMenu shows it.
    std::unique_ptr<QMenu> buildContextMenu(int row);
    // Records and selects the row and pops the menu up at `point` (viewport coordinates).
    void makeContextMenu(int row, const QPoint& point);
    // Reports the item's action (its data is the raw value) for the row of the last menu.
    void handleMenuAction(int rawValue);
    // The row after `row` selected and shown; the last row selected again.
    void selectNextRow(int row);
    // The menu shown last, while it is open.
    QMenu* contextMenu() const { return contextMenu_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void report(QuarnNSTableMenuActionType action, int row);
    int selectedRow() const;

    Scheduler scheduler_;
    Clock clock_;
    QPointer<QMenu> contextMenu_;
};

} // namespace quarn::kit
