#pragma once

#include "core/Services/DatabaseService/SQLiteValue.h"
#include "core/Services/ReportServices/TableProtocols.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// One row of a result table: its id (for rows of a case database, its
// "Record No." as text) and its cell texts by column title.
class ResultTableRow : public TableRowRenderable {
public:
    ResultTableRow(std::string id, RowData data) : id_(std::move(id)), cells_(data) {}
    // A row of a case table: its "Record No." as id and every value shown as
    // its text. It takes the fetched row's storage and names; throws
    // std::out_of_range when the row has no "Record No.".
    explicit ResultTableRow(DatabaseRow row);

    const std::string& id() const override { return id_; }
    CellTexts data() const override { return CellTexts(cells_); }
    void setData(RowData data) override { cells_ = RowCells(data); }
    std::string cellValue(std::string_view columnTitle) const override;

    friend bool operator==(const ResultTableRow& a, const ResultTableRow& b)
    {
        return a.id_ == b.id_ && a.data() == b.data();
    }

private:
    std::string id_;
    RowCells cells_;
};

// The rows of a case table as a result table holds them, in their order; each
// fetched row's storage is taken, not copied.
TableRows resultTableRows(std::vector<DatabaseRow> rows);

} // namespace quarn

template <>
struct std::hash<quarn::ResultTableRow> {
    // The id combined with the cells, whatever their order.
    std::size_t operator()(const quarn::ResultTableRow& row) const noexcept;
};
