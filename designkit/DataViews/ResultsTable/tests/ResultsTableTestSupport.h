#pragma once

#include "core/Models/ResultTableRow.h"
#include "core/Services/ReportServices/TableProtocols.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quarn::kit {

// A table data object with no database: bookmarks change in memory only.
class MemoryTableData : public TableDataType {
public:
    MemoryTableData(std::vector<std::string> headers, TableRows rows)
        : TableDataType(UUID(), "Results", std::nullopt, std::move(headers), rows, false, {})
    {
        setFilteredRows(std::move(rows));
    }
    void toggleSelectAll(bool) override { setIsSelectAll(!isSelectAll()); }
    void toggleSingleRow(const std::string& rowID) override
    {
        auto ids = selectedRowIDs();
        if (!ids.erase(rowID))
            ids.insert(rowID);
        setSelectedRowIDs(std::move(ids));
    }
    void selectAll(bool select, bool) override
    {
        auto ids = selectedRowIDs();
        for (const auto& row : filteredRows())
            select ? void(ids.insert(row->id())) : void(ids.erase(row->id()));
        setSelectedRowIDs(std::move(ids));
    }
};

inline std::shared_ptr<MemoryTableData> makeData(int rowCount)
{
    TableRows rows;
    for (int i = 0; i < rowCount; ++i) {
        RowData cells{{"Name", "Item " + std::to_string(i)}};
        if (i % 250 != 7) // a few rows without a size
            cells["Size"] = std::to_string(i) + " KB";
        if (i == 1)
            cells["Note"] = "checked";
        rows.push_back(std::make_shared<ResultTableRow>("id" + std::to_string(i), std::move(cells)));
    }
    return std::make_shared<MemoryTableData>(std::vector<std::string>{"Record No.", "Name", "Size", "Note"},
                                             std::move(rows));
}

} // namespace quarn::kit
