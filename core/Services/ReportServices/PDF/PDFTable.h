#pragma once

#include "core/Services/ReportServices/PDF/PDFStyledText.h"
#include "core/Services/ReportServices/PDF/PDFTableStyle.h"

#include <cstddef>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace quarn::pdf {

enum class HorizontalAlignment { left, center, right };
enum class VerticalAlignment { top, center, bottom };

struct CellAlignment {
    HorizontalAlignment horizontal = HorizontalAlignment::center;
    VerticalAlignment vertical = VerticalAlignment::center;

    static constexpr CellAlignment center() { return {}; }
    static constexpr CellAlignment left() { return {HorizontalAlignment::left, VerticalAlignment::center}; }
    static constexpr CellAlignment right() { return {HorizontalAlignment::right, VerticalAlignment::center}; }
    static constexpr CellAlignment top() { return {HorizontalAlignment::center, VerticalAlignment::top}; }

    bool operator==(const CellAlignment&) const = default;
};

// One cell: nothing, plain text (drawn in its style's font and colour) or styled text.
struct TableCell {
    std::variant<std::monostate, std::string, StyledText> content;
    CellAlignment alignment;
};

// A grid of cells that the document lays out across pages. The style is shared
// by reference: a style given to a table may still be changed through it.
class Table {
public:
    // Both counts at least 1; the relative widths start equal.
    Table(std::size_t rows, std::size_t columns);

    std::size_t rowCount() const { return rowCount_; }
    std::size_t columnCount() const { return columnCount_; }

    TableCell& cell(std::size_t row, std::size_t column);
    const TableCell& cell(std::size_t row, std::size_t column) const;

    const std::shared_ptr<TableStyle>& style() const { return style_; }
    void setStyle(std::shared_ptr<TableStyle> style) { style_ = std::move(style); }

    // Fractions of the content width, one per column; they are scaled to add up to 1.
    const std::vector<double>& widths() const { return widths_; }
    void setWidths(std::vector<double> widths);

    // The header rows are drawn again at the top of every page the table runs onto
    // where the next line fits below them.
    bool showHeadersOnEveryPage = false;
    // A row taller than what is left of a page is split between its lines; otherwise
    // it moves whole to the next page (and is split only when taller than a page).
    bool shouldSplitCellsOnPageBreak = false;

private:
    std::size_t rowCount_;
    std::size_t columnCount_;
    std::vector<TableCell> cells_;
    std::shared_ptr<TableStyle> style_;
    std::vector<double> widths_;
};

} // namespace quarn::pdf
