#include "designkit/DataViews/ResultsTable/QuarnTableView.h"

#include "designkit/Controls/NoDataView.h"

#include <QStackedLayout>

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
    controller_ = new QuarnNSTableViewController(data_, std::move(delegate), searchText_.value(),
                                                 isDateFilterEnabled_.value(), startDate_.value(), endDate_.value(),
                                                 columnLimit, std::move(menuOptions), showNotesIndicatorColumn,
                                                 std::move(scheduler));
    noDataView_ = new NoDataView(QStringLiteral("No Records Found"));
    noDataView_->hide();
    auto* layout = new QStackedLayout(this);
    layout->setStackingMode(QStackedLayout::StackAll);
    layout->addWidget(noDataView_);
    layout->addWidget(controller_);
    for (BindingNotifier* binding : std::initializer_list<BindingNotifier*>{&searchText_, &isDateFilterEnabled_, &startDate_, &endDate_})
        connect(binding, &BindingNotifier::changed, this, &QuarnTableView::scheduleRefresh);
    observe();
    refresh();
}

QuarnTableView::~QuarnTableView() = default;

void QuarnTableView::setData(std::shared_ptr<TableDataType> data)
{
    data_ = std::move(data);
    observe();
    refresh();
}

void QuarnTableView::observe()
{
    // Told before the data changes: the refresh runs once it has.
    dataChanges_ = data_->objectWillChange.subscribe([this] { scheduleRefresh(); });
}

void QuarnTableView::scheduleRefresh()
{
    if (std::exchange(refreshPending_, true))
        return;
    QMetaObject::invokeMethod(this, [this] {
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
    QPointer<QuarnTableView> view(this);
    controller_->performFiltering(searchText_.value(), isDateFilterEnabled_.value(), startDate_.value(),
                                  endDate_.value(), [view] {
                                      if (view)
                                          view->noDataView_->setVisible(view->controller_->data()->filteredRows().empty());
                                  });
}

} // namespace quarn::kit
