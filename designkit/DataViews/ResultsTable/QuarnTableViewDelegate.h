#pragma once

// The application's receiver of the results table's bookmark changes and row actions.

#include "designkit/DataViews/ResultsTable/QuarnNSTableMenuActionType.h"

#include "core/Services/ReportServices/TableProtocols.h"

#include <string>

namespace quarn::kit {

class QuarnTableViewDelegate {
public:
    virtual ~QuarnTableViewDelegate() = default;
    virtual void didToggleSingleRow(const TableRowRenderable& row, bool isSelected, const std::string& tableName) = 0;
    virtual void didToggleSelectAll(const std::string& tableName, bool isSelected) = 0;
    virtual void didPerformAction(QuarnNSTableMenuActionType action, const TableRowRenderable& row,
                                  const std::string& tableName) = 0;
};

} // namespace quarn::kit
