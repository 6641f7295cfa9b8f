/*
 * Joins the table controller and an empty-result label in one widget. A change of any bound filter
 * value, or the data's own change signal, goes to scheduleRefresh(), which queues a single
 * refresh() for the event loop. refresh() passes the current values to the controller's filtering,
 * and the callback given to it places the label and shows or hides it by the filtered rows. An
 * event filter on the table's viewport keeps the label over the rows in between.
 */
#include "designkit/DataViews/ResultsTable/QuarnTableView.h"

#include "designkit/Controls/NoDataView.h"

#include <QEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace quarn::kit {

QuarnTableView::QuarnTableView(std::shared_ptr<TableDataType> data, Binding<std::string>& searchText,
                               Binding<bool>& isDateFilterEnabled, Binding<std::optional<Date>>& startDate,
                               Binding<std::optional<Date>>& endDate, std::weak_ptr<QuarnTableViewDelegate> delegate,
                               std::optional<int> columnLimit, std::vector<QuarnNSTableMenuActionType> menuOptions,
                               bool showNotesIndicatorColumn, QuarnNSTableView::Scheduler scheduler, QWidget* parent)
    : QWidget(parent)
    , data_(std::move(data))
    , searchText_(searchText)
    , isDateFilterEnabled_(isDateFilterEnabled)
    , startDate_(startDate)
    , endDate_(endDate)
    , lastID_(data_->id())
{
    // lastID_ already holds this data's id, so the refresh() ending the constructor filters
    // without handing the controller its data again.
    controller_ = new QuarnNSTableViewController(data_, std::move(delegate), searchText_.value(),
                                                 isDateFilterEnabled_.value(), startDate_.value(), endDate_.value(),
                                                 columnLimit, std::move(menuOptions), showNotesIndicatorColumn,
                                                 std::move(scheduler));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The controller was made without a parent; adding it to the layout makes it a child of this
    // widget, which then deletes it.
    layout->addWidget(controller_);
    // Over the rows only, so the header's sorting and select-all box stay in reach.
    noDataView_ = new NoDataView(QStringLiteral("No Records Found"), this);
    // Hidden explicitly, or it would appear together with its parent before any filtering has
    // reported its rows.
    noDataView_->hide();
    controller_->tableView()->viewport()->installEventFilter(this);
    for (BindingNotifier* binding : std::initializer_list<BindingNotifier*>{&searchText_, &isDateFilterEnabled_, &startDate_, &endDate_})
        connect(binding, &BindingNotifier::changed, this, &QuarnTableView::scheduleRefresh);
    observe();
    refresh();
}

QuarnTableView::~QuarnTableView() = default;

void QuarnTableView::setData(std::shared_ptr<TableDataType> data)
{
    data_ = std::move(data);
    // The subscription belongs to the data object, so it has to be made again for the new one.
    observe();
    refresh();
}

bool QuarnTableView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == controller_->tableView()->viewport()
        && (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::Show))
        placeNoDataView();
    // The event is passed on, not consumed: the viewport still needs it for its own layout.
    return QWidget::eventFilter(watched, event);
}

void QuarnTableView::placeNoDataView()
{
    const QWidget* rows = controller_->tableView()->viewport();
    // The label is a child of this widget and the viewport sits deeper, so its origin is mapped
    // into this widget's coordinates.
    const QRect area(rows->mapTo(this, QPoint(0, 0)), rows->size());
    // Its own size, but never more than 90 % of the rows' area either way.
    const QSize hint = noDataView_->sizeHint();
    // In an area 400 wide the cap is 360: a hint of 500 becomes 360, one of 200 stays.
    const int width = std::min(hint.width(), area.width() * 9 / 10);
    // Asked for the capped width, since text wrapped into less width needs more height.
    const int height = std::min(noDataView_->hasHeightForWidth() ? noDataView_->heightForWidth(width) : hint.height(),
                                area.height() * 9 / 10);
    QRect frame(0, 0, width, height);
    frame.moveCenter(area.center());
    noDataView_->setGeometry(frame);
    noDataView_->raise();
}

void QuarnTableView::observe()
{
    // Told before the data changes: the refresh runs once it has.
    dataChanges_ = data_->objectWillChange.subscribe([this] { scheduleRefresh(); });
}

void QuarnTableView::scheduleRefresh()
{
    // exchange() returns the old flag, so three changes before the event loop runs queue one
    // refresh.
    if (std::exchange(refreshPending_, true))
        return;
    QMetaObject::invokeMethod(this, [this] {
        // Cleared before refresh(), so that a change signalled while it runs queues another.
        refreshPending_ = false;
        refresh();
    }, Qt::QueuedConnection);
}

void QuarnTableView::refresh()
{
    if (lastID_ != data_->id()) {
        lastID_ = data_->id();
        controller_->setData(data_);
    }
    // The callback may outlive the widget; the QPointer is null by then, where a captured `this`
    // would dangle.
    QPointer<QuarnTableView> view(this);
    controller_->performFiltering(searchText_.value(), isDateFilterEnabled_.value(), startDate_.value(),
                                  endDate_.value(), [view] {
                                      if (!view)
                                          return;
                                      view->placeNoDataView();
                                      view->noDataView_->setVisible(view->controller_->data()->filteredRows().empty());
                                  });
}

} // namespace quarn::kit
