#pragma once

// The results table: one TableDataType shown in a QuarnNSTableView, with a
// bookmark column and its select-all box, an optional notes column, sorting by
// a header click and a dimmed overlay with a spinner while a long filter or
// sort runs. Tells its QuarnTableViewDelegate (held weakly) what the user did.

#include "designkit/DataViews/ResultsTable/QuarnNSCheckbox.h"
#include "designkit/DataViews/ResultsTable/QuarnNSTableView.h"
#include "designkit/DataViews/ResultsTable/QuarnTableViewDelegate.h"
#include "designkit/DataViews/ResultsTable/ResultsTableModel.h"
#include "designkit/DataViews/ResultsTable/ResultsTableSorting.h"

#include "core/Models/Date.h"
#include "core/Services/ReportServices/TableProtocols.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quarn::kit {

class SpinningProgressIndicator;

class QuarnNSTableViewController : public QWidget {
    Q_OBJECT

public:
    // Tables with more rows than this are sorted in the background behind the overlay.
    static constexpr std::size_t largestRowCountSortedAtOnce = 1000;
    // The sorted rows of a background sort are shown this long after it finished.
    static constexpr std::chrono::milliseconds sortResultDelay{300};

    QuarnNSTableViewController(std::shared_ptr<TableDataType> data, std::weak_ptr<QuarnTableViewDelegate> delegate,
                               std::string searchText, bool isDateFilterEnabled, std::optional<Date> startDate,
                               std::optional<Date> endDate, std::optional<int> columnLimit,
                               std::vector<QuarnNSTableMenuActionType> menuOptions, bool showNotesIndicatorColumn,
                               QuarnNSTableView::Scheduler scheduler = {}, QWidget* parent = nullptr);
    ~QuarnNSTableViewController() override;

    static constexpr int tableRowHeight = 42;
    // The bookmark and notes columns are this wide; the data columns at least dataColumnMinimumWidth.
    static constexpr int fixedColumnWidth = 30;
    static constexpr int dataColumnMinimumWidth = 150;

    QuarnNSTableView* tableView() const { return tableView_; }
    ResultsTableModel& model() { return *model_; }
    const std::shared_ptr<TableDataType>& data() const { return model_->tableData(); }
    // A new data object: its columns are made and it reports row updates here.
    void setData(std::shared_ptr<TableDataType> data);
    QuarnNSCheckbox* headerCheckbox() const { return headerCheckbox_; }

    // True when rows are shown and every one of them is bookmarked. Known at
    // once for up to 1000 shown rows; for more, from a count of the bookmarked
    // shown rows made on the data's worker and kept as bookmark changes made
    // here land, and false until that count has landed.
    bool isAllRowsSelected() const;
    // Shows isAllRowsSelected in the header box, asking for a count of the
    // bookmarked shown rows when it is not known.
    void refreshHeaderCheckbox();

    // A click on the row's box, which showed `wasSelected`: after the event, the
    // row is left bookmarked exactly when the box showed it was not.
    void handleRowCheckboxToggle(const std::string& rowID, bool wasSelected, const TableRow& row);
    void selectAllRows(bool select);

    // Sorts the shown rows by the column `key`; a table of more than 1000 rows
    // in the background. A result that a later sort or filtering has overtaken is dropped.
    void sortRows(const QString& key, SortDirection direction);
    // Shows the rows of the last filtering in their unsorted order.
    void clearSort();
    // Runs the data's filtering with the overlay for large tables.
    void performFiltering(const std::string& searchText, bool isDateFilterEnabled, std::optional<Date> startDate,
                          std::optional<Date> endDate, std::function<void()> onCompletion = {});

    void showActivityIndicator(const QString& message);
    void hideActivityIndicator();
    // Hides the overlay unless a background sort or filtering of the data has still to land.
    void hideActivityIndicatorOnceSettled();
    bool isLoading() const { return overlay_ != nullptr; }
    // The overlay's message while it is shown.
    QString activityMessage() const { return overlayLabel_ ? overlayLabel_->text() : QString(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class RowUpdates;
    // How many rows of a list of shown rows are bookmarked, as the bookmarks stood at a revision.
    struct ShownBookmarks {
        std::weak_ptr<const TableRows> rows;
        std::uint64_t selectionRevision = 0;
        std::size_t count = 0;
    };
    void setupColumns();
    bool isFixedColumn(int column) const;
    void centreOverlay();
    void handleAction(QuarnNSTableMenuActionType action, int row);
    void reportSelection();
    void applyFilteredRows(SharedTableRows rows);
    void showHeaderState(bool allRowsSelected);
    void observeSelection();
    // The count of bookmarked shown rows when it holds for the rows on show and the bookmarks as they stand.
    std::optional<std::size_t> shownBookmarkCount() const;
    // After a change of the shown list that keeps its rows' ids (a sort, a row update): the count holds for `rows` too.
    void keepShownBookmarkCount(const SharedTableRows& before, const SharedTableRows& rows);
    // One row's update: the row takes the place of its old version in the lists
    // on show, made on the data's worker once its background sorts and filterings have landed.
    void replaceRow(const std::weak_ptr<TableDataType>& table, const TableRow& row, const QString& column);

    std::weak_ptr<QuarnTableViewDelegate> delegate_;
    bool showNotesIndicatorColumn_;
    QuarnNSTableView::Scheduler scheduler_;
    ResultsTableModel* model_ = nullptr;
    QuarnNSTableView* tableView_ = nullptr;
    QPointer<QuarnNSCheckbox> headerCheckbox_;
    QWidget* overlay_ = nullptr;
    SpinningProgressIndicator* overlaySpinner_ = nullptr;
    QLabel* overlayLabel_ = nullptr;
    // The row updates of the data on show; a new one for each data object.
    std::shared_ptr<RowUpdates> rowUpdates_;
    // Row updates waiting for background sorts and filterings to land.
    std::vector<std::function<void()>> deferredRowUpdates_;
    // Where the header's sort indicator stands; a click on a fixed column puts it back there.
    int sortedSection_ = -1;
    Qt::SortOrder sortedOrder_ = Qt::AscendingOrder;
    // The rows of the last filtering in their own order, for clearing the sort.
    SharedTableRows unsortedRows_;
    // The rows as this controller last showed them; a filtering that changes them ends the sort.
    SharedTableRows shownRows_;
    // Counts the changes of the shown rows; a background sort made for an older one is dropped.
    std::uint64_t rowsGeneration_ = 0;
    // Counts the data objects shown, and the background sorts of the current one still to land.
    std::uint64_t dataGeneration_ = 0;
    int backgroundSortsToLand_ = 0;
    // Counts the changes of the data's bookmarks; the header state was decided at headerSelectionRevision_.
    std::uint64_t selectionRevision_ = 0;
    std::optional<std::uint64_t> headerSelectionRevision_;
    std::optional<ShownBookmarks> shownBookmarks_;
    // The shown list whose count has been asked for and not landed yet.
    std::weak_ptr<const TableRows> countAwaited_;
    ChangeSignal<std::set<std::string>>::Subscription selectionChanges_;
};

} // namespace quarn::kit
