#pragma once

// The results table as a host application places it: it makes one
// QuarnNSTableViewController, keeps the shown rows in step with the bound
// search text and date range, rebuilds the columns when another table is
// handed in, and shows "No Records Found" over an empty result.

#include "designkit/Controls/Binding.h"
#include "designkit/DataViews/ResultsTable/QuarnNSTableViewController.h"

#include "core/Models/ObservableObject.h"
#include "core/Models/UUID.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarn::kit {

class NoDataView;

class QuarnTableView : public QWidget {
    Q_OBJECT

public:
    QuarnTableView(std::shared_ptr<TableDataType> data, Binding<std::string>& searchText,
                   Binding<bool>& isDateFilterEnabled, Binding<std::optional<Date>>& startDate,
                   Binding<std::optional<Date>>& endDate, std::weak_ptr<QuarnTableViewDelegate> delegate,
                   std::optional<int> columnLimit, std::vector<QuarnNSTableMenuActionType> menuOptions,
                   bool showNotesIndicatorColumn, QuarnNSTableView::Scheduler scheduler = {},
                   QWidget* parent = nullptr);
    ~QuarnTableView() override;

    // Another table object; the columns are built again when its id differs.
    void setData(std::shared_ptr<TableDataType> data);
    // Filters the shown rows with the bound values and redraws; runs on every change.
    void refresh();

    QuarnNSTableViewController* tableViewController() const { return controller_; }
    NoDataView* noDataView() const { return noDataView_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void observe();
    // Centres "No Records Found" over the table's rows, within 90 % of their area.
    void placeNoDataView();
    void scheduleRefresh();

    std::shared_ptr<TableDataType> data_;
    Binding<std::string>& searchText_;
    Binding<bool>& isDateFilterEnabled_;
    Binding<std::optional<Date>>& startDate_;
    Binding<std::optional<Date>>& endDate_;
    QuarnNSTableViewController* controller_ = nullptr;
    NoDataView* noDataView_ = nullptr;
    std::optional<UUID> lastID_;
    bool refreshPending_ = false;
    ChangeSignal<>::Subscription dataChanges_;
};

} // namespace quarn::kit
