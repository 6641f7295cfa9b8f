/*
 * Keeps a table's cells in one row-major vector and its column widths as fractions of 1, and
 * throws on bad sizes, indexes and widths.
 */
#include "core/Services/ReportServices/PDF/PDFTable.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <utility>

namespace quarn::pdf {

Table::Table(std::size_t rows, std::size_t columns)
    : rowCount_(rows)
    , columnCount_(columns)
    , style_(std::make_shared<TableStyle>())
{
    if (rows == 0 || columns == 0)
        throw std::invalid_argument("A table needs at least one row and one column.");
    cells_.resize(rows * columns);
    widths_.assign(columns, 1.0 / static_cast<double>(columns));
}

TableCell& Table::cell(std::size_t row, std::size_t column)
{
    // The cast only undoes the const added here, so both overloads share one bounds check.
    return const_cast<TableCell&>(std::as_const(*this).cell(row, column));
}

const TableCell& Table::cell(std::size_t row, std::size_t column) const
{
    if (row >= rowCount_ || column >= columnCount_)
        throw std::out_of_range("No such table cell.");
    // With 4 columns, row 2, column 1 is element 2 * 4 + 1 = 9.
    return cells_[row * columnCount_ + column];
}

void Table::setWidths(std::vector<double> widths)
{
    // The test !(width >= 0) also refuses NaN, which total <= 0 lets through.
    const double total = std::accumulate(widths.begin(), widths.end(), 0.0);
    if (widths.size() != columnCount_ || total <= 0
        || std::any_of(widths.begin(), widths.end(), [](double width) { return !(width >= 0); }))
        throw std::invalid_argument("One non-negative relative width per column is needed.");
    // Widths 1, 1, 2 become 0.25, 0.25, 0.5.
    for (auto& width : widths)
        width /= total;
    widths_ = std::move(widths);
}

} // namespace quarn::pdf
