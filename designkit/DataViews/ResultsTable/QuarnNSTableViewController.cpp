#include "designkit/DataViews/ResultsTable/QuarnNSTableViewController.h"

#include "designkit/Controls/SpinningProgressIndicator.h"
#include "designkit/DataViews/ResultsTable/TableTextCell.h"
#include "designkit/Theme/Fonts.h"
#include "designkit/Theme/ViewHelpers.h"

#include "core/Qt/QtMainThreadExecutor.h"
#include "core/Utils/QLogger.h"

#include <QApplication>
#include <QHeaderView>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace quarn::kit {

namespace {

// The same rows in the same order: the same list, or an equal one.
bool sameRows(const SharedTableRows& a, const SharedTableRows& b)
{
    return a == b || *a == *b;
}

// Whether `kept` refers to the list `rows`.
bool isList(const std::weak_ptr<const TableRows>& kept, const SharedTableRows& rows)
{
    return !kept.owner_before(rows) && !rows.owner_before(kept);
}

} // namespace

// The row updates of one data object, brought to the controller on the main
// thread; the data holds this weakly, so it outlives nothing.
class QuarnNSTableViewController::RowUpdates : public TableDataDelegate {
public:
    RowUpdates(QuarnNSTableViewController* controller, std::weak_ptr<TableDataType> table)
        : controller_(controller), table_(std::move(table))
    {
    }

    void updateRow(const TableRow& row, const std::string& columnTitle) override
    {
        mainThread::async([controller = controller_, table = table_, row,
                           column = QString::fromStdString(columnTitle)] {
            if (controller)
                controller->replaceRow(table, row, column);
        });
    }

private:
    QPointer<QuarnNSTableViewController> controller_;
    std::weak_ptr<TableDataType> table_;
};

QuarnNSTableViewController::QuarnNSTableViewController(
    std::shared_ptr<TableDataType> data, std::weak_ptr<QuarnTableViewDelegate> delegate, std::string searchText,
    bool isDateFilterEnabled, std::optional<Date> startDate, std::optional<Date> endDate,
    std::optional<int> columnLimit, std::vector<QuarnNSTableMenuActionType> menuOptions,
    bool showNotesIndicatorColumn, QuarnNSTableView::Scheduler scheduler, QWidget* parent)
    : QWidget(parent)
    , delegate_(std::move(delegate))
    , showNotesIndicatorColumn_(showNotesIndicatorColumn)
    , scheduler_(std::move(scheduler))
{
    // The data's filtering and bookmark runs hand their results to the core's
    // main thread; without one set by the host they would apply them on the worker.
    QtMainThreadExecutor::installUnlessSet();
    if (!scheduler_) {
        scheduler_ = [this](std::chrono::milliseconds delay, std::function<void()> work) {
            QTimer::singleShot(delay, this, std::move(work));
        };
    }
    model_ = new ResultsTableModel(std::move(data), columnLimit, showNotesIndicatorColumn_, this);
    rowUpdates_ = std::make_shared<RowUpdates>(this, model_->tableData());
    model_->tableData()->setDelegate(rowUpdates_);
    observeSelection();
    tableView_ = new QuarnNSTableView(this, scheduler_);
    // Before the rows come: set after, it resizes each of them, a signal and a
    // repaint entry per row, which at a million rows stalls the opening.
    tableView_->verticalHeader()->setDefaultSectionSize(tableRowHeight);
    tableView_->setModel(model_);
    tableView_->setItemDelegate(new TableTextCell(tableView_));
    tableView_->setItemDelegateForColumn(0, new QuarnNSCheckboxCell(tableView_));
    if (showNotesIndicatorColumn_)
        tableView_->setItemDelegateForColumn(1, new TableTextCell(tableView_, TableTextCell::Layout::centredMark));
    tableView_->menuOptions = std::move(menuOptions);
    tableView_->isRowBookmarked = [this](int row) { return model_->isRowBookmarked(row); };
    tableView_->hasNote = [this](int row) { return model_->rowAt(row) && model_->rowAt(row)->hasNote(); };
    tableView_->onAction = [this](QuarnNSTableMenuActionType action, int row) { handleAction(action, row); };
    model_->onToggleBookmark = [this](int row) {
        const auto shown = model_->rowAt(row);
        handleRowCheckboxToggle(shown->id(), model_->isRowBookmarked(row), shown);
    };
    connect(tableView_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { reportSelection(); });
    auto* header = tableView_->horizontalHeader();
    // The data columns' titles; the fixed columns have none.
    header->setFont(Font::custom(QStringLiteral("Poppins-SemiBold"), 12));
    applyTint(header, Color::appGray());
    connect(header, &QHeaderView::sortIndicatorChanged, this, [this](int section, Qt::SortOrder order) {
        if (section < 0 || section >= model_->columnCount()) {
            sortedSection_ = -1;
            return;
        }
        if (isFixedColumn(section)) {
            // The header moves its indicator on any click; the fixed columns do not sort.
            const QSignalBlocker blocker(tableView_->horizontalHeader());
            tableView_->horizontalHeader()->setSortIndicator(sortedSection_, sortedOrder_);
            return;
        }
        sortedSection_ = section;
        sortedOrder_ = order;
        // The key is the column's identifier: the title shown may be cut.
        sortRows(model_->columnKeys()[static_cast<std::size_t>(section)],
                 order == Qt::AscendingOrder ? SortDirection::ascending : SortDirection::descending);
    });
    keepMinimumSectionWidths(header, [this](int column) {
        return isFixedColumn(column) ? fixedColumnWidth : dataColumnMinimumWidth;
    });

    // The bookmark column stays first: a move onto or of the first place is undone.
    connect(tableView_->horizontalHeader(), &QHeaderView::sectionMoved, this, [this](int, int from, int to) {
        if (from != 0 && to != 0)
            return;
        auto* header = tableView_->horizontalHeader();
        const QSignalBlocker blocker(header);
        header->moveSection(to, from);
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tableView_);
    setupColumns();
    unsortedRows_ = shownRows_ = model_->tableData()->sharedFilteredRows();
    performFiltering(searchText, isDateFilterEnabled, startDate, endDate);
}

QuarnNSTableViewController::~QuarnNSTableViewController()
{
    if (const auto& work = data()->searchWorkItem())
        work->cancel();
    hideActivityIndicator();
}

void QuarnNSTableViewController::setData(std::shared_ptr<TableDataType> data)
{
    ++rowsGeneration_;
    ++dataGeneration_;
    backgroundSortsToLand_ = 0; // those of the table before
    deferredRowUpdates_.clear();
    // The table before reports its row updates to nobody from now on.
    rowUpdates_ = std::make_shared<RowUpdates>(this, data);
    data->setDelegate(rowUpdates_);
    unsortedRows_ = shownRows_ = data->sharedFilteredRows();
    model_->setTableData(std::move(data));
    observeSelection();
    setupColumns();
}

void QuarnNSTableViewController::setupColumns()
{
    auto* header = tableView_->horizontalHeader();
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setMinimumSectionSize(fixedColumnWidth);
    for (int column = 0; column < model_->columnCount(); ++column) {
        const bool fixed = isFixedColumn(column);
        header->setSectionResizeMode(column, fixed ? QHeaderView::Fixed : QHeaderView::Interactive);
        header->resizeSection(column, fixed ? fixedColumnWidth : dataColumnMinimumWidth);
    }
    if (!headerCheckbox_) {
        // Over the bookmark column, its box centred above the rows' boxes.
        headerCheckbox_ = new QuarnNSCheckbox(false, [this](bool checked) { selectAllRows(checked); }, header);
        headerCheckbox_->setGeometry(0, 0, 30, std::max(24, header->sizeHint().height()));
    }
    refreshHeaderCheckbox();
}

bool QuarnNSTableViewController::isFixedColumn(int column) const
{
    return column == 0 || (showNotesIndicatorColumn_ && column == 1);
}

std::optional<std::size_t> QuarnNSTableViewController::shownBookmarkCount() const
{
    if (shownBookmarks_ && shownBookmarks_->selectionRevision == selectionRevision_
        && isList(shownBookmarks_->rows, data()->sharedFilteredRows()))
        return shownBookmarks_->count;
    return std::nullopt;
}

bool QuarnNSTableViewController::isAllRowsSelected() const
{
    const auto& shown = data()->filteredRows();
    if (shown.empty())
        return false;
    if (const auto count = shownBookmarkCount())
        return *count == shown.size();
    if (shown.size() > TableDataType::largestRowCountFilteredAtOnce)
        return false; // not known yet: a click on the box then only bookmarks what is missing
    const auto& bookmarked = data()->selectedRowIDs();
    return std::all_of(shown.begin(), shown.end(), [&](const TableRow& row) { return bookmarked.contains(row->id()); });
}

void QuarnNSTableViewController::refreshHeaderCheckbox()
{
    const SharedTableRows& shown = data()->sharedFilteredRows();
    if (shown->size() > TableDataType::largestRowCountFilteredAtOnce && !shownBookmarkCount()
        && !isList(countAwaited_, shown)) {
        countAwaited_ = shown;
        data()->countSelectedRows(shown, [controller = QPointer<QuarnNSTableViewController>(this),
                                          table = std::weak_ptr<TableDataType>(data()),
                                          rows = std::weak_ptr<const TableRows>(shown)](std::size_t count) {
            if (!controller || table.lock() != controller->data())
                return;
            if (isList(controller->countAwaited_, controller->data()->sharedFilteredRows()))
                controller->countAwaited_.reset();
            // Made after the bookmark changes asked for before it, and before those after it land.
            if (isList(rows, controller->data()->sharedFilteredRows())) {
                controller->shownBookmarks_ = ShownBookmarks{rows, controller->selectionRevision_, count};
                controller->showHeaderState(controller->isAllRowsSelected());
            }
        });
    }
    showHeaderState(isAllRowsSelected());
}

void QuarnNSTableViewController::keepShownBookmarkCount(const SharedTableRows& before, const SharedTableRows& rows)
{
    if (shownBookmarks_ && isList(shownBookmarks_->rows, before))
        shownBookmarks_->rows = rows;
}

void QuarnNSTableViewController::showHeaderState(bool allRowsSelected)
{
    if (!headerCheckbox_)
        return;
    headerCheckbox_->setChecked(allRowsSelected);
    headerSelectionRevision_ = selectionRevision_;
}

void QuarnNSTableViewController::observeSelection()
{
    selectionChanges_ = data()->selectedRowIDsPublisher().subscribe([this](const auto&) { ++selectionRevision_; });
}

void QuarnNSTableViewController::handleRowCheckboxToggle(const std::string& rowID, bool wasSelected, const TableRow& row)
{
    // The box asked for the opposite of what it showed, and shows it at once. The
    // change is made after the event that caused it has been handled, and after
    // bookmark changes asked for before it, without waiting for them here; the
    // delegate then hears the state the row is left in, also when the view or
    // the table has gone meanwhile.
    const bool selected = !wasSelected;
    model_->askBookmark(rowID, selected);
    QMetaObject::invokeMethod(this, [this, table = data(), name = data()->name(), rowID, selected, row] {
        table->setSingleRowSelected(rowID, selected, [controller = QPointer<QuarnNSTableViewController>(this),
                                                      delegate = delegate_, table = std::weak_ptr<TableDataType>(table),
                                                      shown = std::weak_ptr<const TableRows>(table->sharedFilteredRows()),
                                                      name, rowID, row](bool isSelected) {
            if (const auto listener = delegate.lock())
                listener->didToggleSingleRow(*row, isSelected, name);
            if (!controller || table.lock() != controller->data())
                return; // another table is on show now
            controller->model_->settleBookmark(rowID);
            controller->model_->reloadBookmarks();
            // The row was shown, and its change, when it changed the bookmarks,
            // is the one change since the count: the count follows it.
            auto& counted = controller->shownBookmarks_;
            if (counted && isList(shown, controller->data()->sharedFilteredRows())
                && isList(counted->rows, controller->data()->sharedFilteredRows())
                && counted->selectionRevision + 1 == controller->selectionRevision_) {
                counted->count = isSelected ? counted->count + 1 : counted->count - 1;
                counted->selectionRevision = controller->selectionRevision_;
            }
            if (controller->headerSelectionRevision_ != controller->selectionRevision_)
                controller->refreshHeaderCheckbox();
        });
    }, Qt::QueuedConnection);
}

void QuarnNSTableViewController::selectAllRows(bool select)
{
    QMetaObject::invokeMethod(this, [this, table = data(), name = data()->name(), select] {
        // A large table builds the new bookmarks in the background; the delegate
        // hears of them, with the name the table had when they were asked for,
        // and the rows show them, once they are swapped in.
        table->selectAllInBackground(select, true, [controller = QPointer<QuarnNSTableViewController>(this),
                                                    delegate = delegate_, table = std::weak_ptr<TableDataType>(table),
                                                    shown = table->sharedFilteredRows(), name, select] {
            if (const auto listener = delegate.lock())
                listener->didToggleSelectAll(name, select);
            if (!controller || table.lock() != controller->data())
                return; // another table is on show now
            controller->model_->reloadBookmarks();
            // Every row shown when it was asked for has just been bookmarked, or every one cleared.
            if (shown == controller->data()->sharedFilteredRows())
                controller->shownBookmarks_ =
                    ShownBookmarks{shown, controller->selectionRevision_, select ? shown->size() : 0};
            controller->refreshHeaderCheckbox();
        });
    }, Qt::QueuedConnection);
}

void QuarnNSTableViewController::handleAction(QuarnNSTableMenuActionType action, int index)
{
    const auto row = model_->rowAt(index);
    if (!row)
        return;
    using Action = QuarnNSTableMenuActionType;
    switch (action) {
    case Action::click:
    case Action::addNote:
    case Action::addNoteToBookmarks:
    case Action::removeNote:
    case Action::quicklook:
        if (const auto delegate = delegate_.lock())
            delegate->didPerformAction(action, *row, data()->name());
        break;
    case Action::doubleClick:
    case Action::divider:
        break;
    case Action::bookmark:
        handleRowCheckboxToggle(row->id(), model_->isRowBookmarked(index), row);
        break;
    case Action::bookmarkAll:
    case Action::removeAllBookmarks:
        selectAllRows(action == Action::bookmarkAll);
        break;
    }
}

void QuarnNSTableViewController::reportSelection()
{
    const auto rows = tableView_->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    const auto row = model_->rowAt(rows.first().row());
    const auto delegate = delegate_.lock();
    if (row && delegate)
        delegate->didPerformAction(QuarnNSTableMenuActionType::click, *row, data()->name());
}

void QuarnNSTableViewController::applyFilteredRows(SharedTableRows rows)
{
    // The same rows in another order.
    ++rowsGeneration_;
    keepShownBookmarkCount(data()->sharedFilteredRows(), rows);
    shownRows_ = rows;
    data()->setSharedFilteredRows(std::move(rows));
    model_->reloadAll();
}

void QuarnNSTableViewController::replaceRow(const std::weak_ptr<TableDataType>& table, const TableRow& row,
                                            const QString& column)
{
    const auto& shown = data();
    if (table.lock() != shown)
        return; // the table before reports to nobody
    if (backgroundSortsToLand_ > 0 || shown->isFilteringInBackground()) {
        // A sort or filtering still to land shows the rows it took: the row is put in once it has.
        deferredRowUpdates_.push_back([this, table, row, column] { replaceRow(table, row, column); });
        return;
    }
    // Each list on show that holds the row's old version is copied with the new
    // one on the worker; the lists themselves are never changed, since copies
    // and background runs may hold them.
    std::vector<SharedTableRows> lists{shown->sharedRows(), shown->sharedFilteredRows(), unsortedRows_, shownRows_};
    shown->searchQueue().async([controller = QPointer<QuarnNSTableViewController>(this), table, row, column,
                                lists = std::move(lists)]() mutable {
        struct Replaced {
            SharedTableRows before;
            SharedTableRows after;
            std::optional<std::size_t> at;
        };
        std::vector<Replaced> replaced;
        for (auto& list : lists) {
            if (std::any_of(replaced.begin(), replaced.end(), [&](const Replaced& done) { return done.before == list; }))
                continue;
            const auto found = std::find_if(list->begin(), list->end(),
                                            [&](const TableRow& shownRow) { return shownRow->id() == row->id(); });
            if (found == list->end() || *found == row) {
                replaced.push_back({list, list, std::nullopt});
                continue;
            }
            const auto at = static_cast<std::size_t>(found - list->begin());
            TableRows copy = *list;
            copy[at] = row;
            replaced.push_back({list, std::make_shared<const TableRows>(std::move(copy)), at});
        }
        lists.clear();
        mainThread::async([controller, table, row, column, replaced = std::move(replaced)]() mutable {
            if (!controller || table.lock() != controller->data())
                return;
            auto& data = *controller->data();
            bool overtaken = false;
            const auto updated = [&](const SharedTableRows& current) -> const Replaced* {
                for (const auto& list : replaced)
                    if (list.before == current)
                        return &list;
                overtaken = true; // another list came on show meanwhile
                return nullptr;
            };
            if (const auto* rows = updated(data.sharedRows()))
                data.setSharedRows(rows->after);
            if (const auto* rows = updated(controller->unsortedRows_))
                controller->unsortedRows_ = rows->after;
            if (const auto* rows = updated(controller->shownRows_))
                controller->shownRows_ = rows->after;
            if (const auto* rows = updated(data.sharedFilteredRows())) {
                controller->keepShownBookmarkCount(rows->before, rows->after);
                data.setSharedFilteredRows(rows->after);
                if (rows->at)
                    controller->model_->reloadCell(static_cast<int>(*rows->at),
                                                   controller->model_->columnIndex(column).value_or(0));
            }
            // The lists replaced are let go on the worker, not here.
            data.searchQueue().async([replaced = std::move(replaced)] {});
            if (overtaken)
                controller->replaceRow(table, row, column);
        });
    });
}

void QuarnNSTableViewController::sortRows(const QString& key, SortDirection direction)
{
    const std::string column = key.toStdString();
    SharedTableRows rows = data()->sharedFilteredRows();
    if (rows->size() <= largestRowCountSortedAtOnce) {
        applyFilteredRows(std::make_shared<const TableRows>(kit::sortRows(*rows, column, direction, EmptyCells::last)));
        return;
    }
    const std::uint64_t generation = ++rowsGeneration_;
    ++backgroundSortsToLand_;
    showActivityIndicator(QStringLiteral("Sorting data..."));
    // The worker sorts a copy of its own, made there; only the main thread touches the data.
    data()->searchQueue().async([controller = QPointer<QuarnNSTableViewController>(this), rows, column, direction,
                                 generation, dataGeneration = dataGeneration_]() mutable {
        TableRows copy = *rows;
        rows.reset(); // when the main thread has let the list go meanwhile, it is freed here
        SharedTableRows sorted = std::make_shared<const TableRows>(
            kit::sortRows(std::move(copy), column, direction, EmptyCells::first));
        QMetaObject::invokeMethod(qApp, [controller, sorted = std::move(sorted), generation, dataGeneration]() mutable {
            if (!controller)
                return;
            controller->scheduler_(sortResultDelay, [controller, sorted = std::move(sorted), generation,
                                                     dataGeneration]() mutable {
                if (!controller)
                    return;
                if (dataGeneration == controller->dataGeneration_)
                    --controller->backgroundSortsToLand_;
                // A sort that a later sort or filtering overtook lands, and is dropped.
                if (generation == controller->rowsGeneration_)
                    controller->applyFilteredRows(std::move(sorted));
                controller->hideActivityIndicatorOnceSettled();
            });
        }, Qt::QueuedConnection);
    });
}

void QuarnNSTableViewController::clearSort()
{
    tableView_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    applyFilteredRows(unsortedRows_);
    hideActivityIndicatorOnceSettled();
}

void QuarnNSTableViewController::performFiltering(const std::string& searchText, bool isDateFilterEnabled,
                                                  std::optional<Date> startDate, std::optional<Date> endDate,
                                                  std::function<void()> onCompletion)
{
    QPointer<QuarnNSTableViewController> controller(this);
    const auto& table = *data();
    // The refresh after a bookmark, with no search before it either and the same
    // rows: the data would put back every row, only for the sorted ones to stay
    // on show. The shown rows are kept as they are, without copying a million
    // of them twice on the main thread.
    const bool keepsTheShownRows = searchText.empty() && !isDateFilterEnabled && table.lastSearchText().empty()
                                   && !table.lastIsDateFilterEnabled()
                                   && sameRows(table.sharedFilteredRows(), shownRows_)
                                   && sameRows(table.sharedRows(), unsortedRows_);
    auto finish = [controller, onCompletion = std::move(onCompletion)] {
        if (!controller)
            return;
        // A pass that kept the shown rows (a refresh after a bookmark) keeps
        // their sort, and the header state when no bookmark changed since it was
        // shown. Without a search the data puts back every row in its own order:
        // the rows the sort was made from, so the sorted ones stay on show.
        auto& data = *controller->data();
        if (!sameRows(controller->shownRows_, controller->unsortedRows_)
            && sameRows(data.sharedFilteredRows(), controller->unsortedRows_)) {
            controller->keepShownBookmarkCount(data.sharedFilteredRows(), controller->shownRows_);
            data.setSharedFilteredRows(controller->shownRows_);
        }
        if (!sameRows(data.sharedFilteredRows(), controller->shownRows_)) {
            controller->unsortedRows_ = controller->shownRows_ = data.sharedFilteredRows();
            ++controller->rowsGeneration_;
            controller->tableView_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
            controller->model_->reloadAll();
            controller->refreshHeaderCheckbox();
        } else {
            controller->keepShownBookmarkCount(controller->shownRows_, data.sharedFilteredRows());
            controller->model_->reloadBookmarks();
            if (controller->headerSelectionRevision_ != controller->selectionRevision_)
                controller->refreshHeaderCheckbox();
        }
        controller->hideActivityIndicatorOnceSettled();
        if (onCompletion)
            onCompletion();
    };
    if (keepsTheShownRows) {
        QMetaObject::invokeMethod(this, std::move(finish), Qt::QueuedConnection);
        return;
    }
    data()->performFiltering(
        searchText, isDateFilterEnabled, startDate, endDate,
        [controller] {
            if (controller && controller->data()->filteredRows().size() > TableDataType::largestRowCountFilteredAtOnce)
                controller->showActivityIndicator(QStringLiteral("Filtering data..."));
        },
        std::move(finish));
}

void QuarnNSTableViewController::showActivityIndicator(const QString& message)
{
    if (overlay_) {
        logInfo("Sorting indicator: Already sorting or no table view");
        return;
    }
    logInfo("Showing indicator for " + std::to_string(data()->filteredRows().size()) + " rows for: " + message.toStdString());
    overlay_ = new QWidget(this);
    overlay_->setObjectName(QStringLiteral("activityOverlay"));
    overlay_->setAttribute(Qt::WA_StyledBackground);
    overlay_->setStyleSheet(QStringLiteral("#activityOverlay { background: rgba(0, 0, 0, 191); border-radius: 12px; }"));
    overlaySpinner_ = new SpinningProgressIndicator(SpinningProgressIndicator::ControlSize::large, overlay_);
    overlaySpinner_->setTint(Color(QColor(Qt::white)));
    overlaySpinner_->startAnimation();
    overlayLabel_ = new QLabel(message, overlay_);
    overlayLabel_->setTextFormat(Qt::PlainText);
    QFont font = overlayLabel_->font();
    font.setPixelSize(14);
    font.setWeight(QFont::Medium);
    overlayLabel_->setFont(font);
    overlayLabel_->setStyleSheet(QStringLiteral("color: white;"));
    overlayLabel_->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(overlay_);
    layout->setContentsMargins(8, 12, 8, 8);
    layout->setSpacing(8);
    layout->addWidget(overlaySpinner_, 0, Qt::AlignHCenter);
    layout->addWidget(overlayLabel_);
    overlay_->setFixedSize(250, 80);
    centreOverlay();
    overlay_->show();
    overlay_->raise();
}

void QuarnNSTableViewController::centreOverlay()
{
    QRect frame = overlay_->geometry();
    frame.moveCenter(rect().center());
    overlay_->setGeometry(frame);
}

void QuarnNSTableViewController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (overlay_)
        centreOverlay();
}

void QuarnNSTableViewController::hideActivityIndicatorOnceSettled()
{
    if (backgroundSortsToLand_ > 0 || data()->isFilteringInBackground())
        return;
    hideActivityIndicator();
    for (auto& update : std::exchange(deferredRowUpdates_, {}))
        update();
}

void QuarnNSTableViewController::hideActivityIndicator()
{
    if (!overlay_)
        return;
    logInfo("Hiding activity indicator");
    overlaySpinner_->stopAnimation();
    delete overlay_;
    overlay_ = nullptr;
    overlaySpinner_ = nullptr;
    overlayLabel_ = nullptr;
}

} // namespace quarn::kit
