#pragma once

#include "core/Services/ReportServices/TableProtocols.h"

#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// A sample row: an id and cells by column title.
class MockTableRowRenderable final : public TableRowRenderable {
public:
    MockTableRowRenderable(std::string id, RowData data) : id_(std::move(id)), data_(std::move(data)) {}

    const std::string& id() const override { return id_; }
    const RowData& data() const override { return data_; }
    void setData(RowData data) override { data_ = std::move(data); }
    std::string cellValue(std::string_view columnTitle) const override;

    friend bool operator==(const MockTableRowRenderable& lhs, const MockTableRowRenderable& rhs)
    {
        return lhs.id_ == rhs.id_ && lhs.data_ == rhs.data_;
    }

private:
    std::string id_;
    RowData data_;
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
