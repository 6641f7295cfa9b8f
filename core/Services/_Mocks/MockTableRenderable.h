#pragma once

#include "core/Services/ReportServices/TableProtocols.h"

#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// A sample row: an id and cells by column title.
class MockTableRowRenderable final : public TableRowRenderable {
public:
    MockTableRowRenderable(std::string id, RowData data) : id_(std::move(id)), cells_(data) {}

    const std::string& id() const override { return id_; }
    CellTexts data() const override { return CellTexts(cells_); }
    void setData(RowData data) override { cells_ = RowCells(data); }
    std::string cellValue(std::string_view columnTitle) const override;

    friend bool operator==(const MockTableRowRenderable& lhs, const MockTableRowRenderable& rhs)
    {
        return lhs.id_ == rhs.id_ && lhs.data() == rhs.data();
    }

private:
    std::string id_;
    RowCells cells_;
};

// A sample table for previews and anything that reads a TableRenderable.
struct MockTableRenderable final : TableRenderable {
    MockTableRenderable(std::vector<std::string> headers, TableRows rows)
        : headerList(std::move(headers)), rowList(std::move(rows))
    {
    }

    const std::vector<std::string>& headers() const override { return headerList; }
    const TableRows& rows() const override { return rowList; }

    // Four files of four owners under "FileName", "Size", "Type", "DateCreated",
    // "Owner" and "Path"; made once, with new row ids each run.
    static const MockTableRenderable& mock();

    std::vector<std::string> headerList;
    TableRows rowList;
};

} // namespace quarn

template <>
struct std::hash<quarn::MockTableRowRenderable> {
    std::size_t operator()(const quarn::MockTableRowRenderable& row) const noexcept;
};
