#pragma once

#include "core/Services/ReportServices/TableProtocols.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace quarn {

// One row of a result table: its id (for rows of a case database, its
// "Record No." as text) and its cell texts by column title.
class ResultTableRow : public TableRowRenderable {
public:
    ResultTableRow(std::string id, RowData data) : id_(std::move(id)), data_(std::move(data)) {}

    const std::string& id() const override { return id_; }
    const RowData& data() const override { return data_; }
    void setData(RowData data) override { data_ = std::move(data); }
    std::string cellValue(std::string_view columnTitle) const override;

    friend bool operator==(const ResultTableRow& a, const ResultTableRow& b)
    {
        return a.id_ == b.id_ && a.data_ == b.data_;
    }

private:
    std::string id_;
    RowData data_;
};

} // namespace quarn

template <>
struct std::hash<quarn::ResultTableRow> {
    // The id combined with the cells, whatever their order.
    std::size_t operator()(const quarn::ResultTableRow& row) const noexcept;
};
