#pragma once

#include "core/Services/ReportServices/PDF/PDFStyledText.h"


namespace quarn::pdf {

// A straight line: none, or a full line of a colour and width (points).
struct LineStyle {
    enum class Kind { none, full };

    Kind kind = Kind::none;
    Color color = Color::black();
    double width = 0;
    double cornerRadius = 0;

    static constexpr LineStyle none() { return {}; }
    static constexpr LineStyle full(Color color, double width) { return {Kind::full, color, width, 0}; }

    bool isVisible() const { return kind == Kind::full && width > 0; }
    bool operator==(const LineStyle&) const = default;
};

struct CellBorders {
    LineStyle left;
    LineStyle top;
    LineStyle right;
    LineStyle bottom;

    bool operator==(const CellBorders&) const = default;
};

// How a cell is drawn: its fill, its borders, and the font and colour of plain text.
struct CellStyle {
    Color fillColor = Color::clear();
    Color textColor = Color::black();
    CellBorders borders;
    Font font = Font::system(17);

    bool operator==(const CellStyle&) const = default;
};

// The look of a whole table. Rows and columns count from 0; a cell takes the
// header-row style in the first `columnHeaderCount` rows, the footer style in
// the last `footerCount` rows, the header-column style in the first
// `rowHeaderCount` columns, and otherwise the alternating style on odd rows and
// the content style on even ones.
struct TableStyle {
    int columnHeaderCount = 0;
    int rowHeaderCount = 0;
    int footerCount = 0;
    LineStyle outline = LineStyle::none();
    CellStyle columnHeaderStyle;
    CellStyle rowHeaderStyle;
    CellStyle contentStyle;
    CellStyle alternatingContentStyle;
    CellStyle footerStyle;

    const CellStyle& cellStyle(int row, int column, int rowCount) const;

    bool operator==(const TableStyle&) const = default;
};

} // namespace quarn::pdf
