#pragma once

#include "core/Services/ReportServices/PDF/PDFDocument.h"
#include "core/Services/ReportServices/PDF/PDFTypography.h"

#include <cstddef>
#include <vector>

typedef struct _cairo cairo_t;

namespace quarn::pdf {

// Lines [first, last) of a text: where laying them out starts, and the byte
// that follows them.
struct LineRange {
    std::size_t first = 0;
    std::size_t last = 0;
    PieceStart from;
    std::size_t end = 0;

    static LineRange of(const LineMetrics& text, std::size_t first, std::size_t last)
    {
        return {first, last, first < text.lineCount() ? text.lineStart(first) : PieceStart{}, text.lineOffset(last)};
    }
};

// One row of a table on one page: all of it, or the lines of each cell that fit.
struct RowPiece {
    std::size_t row = 0;
    double height = 0;
    std::vector<LineRange> cellLines; // one per column
    bool isWhole = true;
};

// One content entry, or the part of it that lies on one page.
struct Placement {
    std::size_t entry = 0;
    double y = 0;
    double height = 0;
    LineRange lines;               // text
    std::vector<RowPiece> rows;    // table
};

struct PagePlan {
    std::vector<Placement> placements;
};

// The shaped text of one page, a list per placement of the plan: the text's
// block, or the cells of each of a table's row pieces, row after row.
struct ShapedPage {
    std::vector<std::vector<TextBlock>> placements;
};

// The two passes of writing a document: `paginate` breaks the content flow into
// pages; `shape` and `drawPage` draw one page of that plan with the header and
// footer slots. Only the line heights and starts of a table's rows are kept
// between the passes (13 bytes a line): a row is shaped once to be measured and
// again to be drawn, on as many threads as asked, so memory stays that of a few
// pages. A page shapes only the bytes of a text that its lines hold, so no
// character is lost or doubled between pages, even where pango on another
// thread would break a line a character differently.
class PageLayout {
public:
    // `typesetter` serves the calling thread; other threads bring their own.
    PageLayout(const Document& document, const Typesetter& typesetter);

    // Measures the rows of tables on `threads` threads.
    std::vector<PagePlan> paginate(std::size_t threads = 1) const;
    // The text of a page, shaped with a typesetter of the calling thread.
    ShapedPage shape(const PagePlan& page, const Typesetter& typesetter) const;
    void drawPage(cairo_t* context, const PagePlan& page, const ShapedPage& text, std::size_t pageNumber,
                  std::size_t pageCount) const;

    static constexpr double cellPaddingX = 4;
    static constexpr double cellPaddingY = 2;
    static constexpr double slotSpacing = 8; // between the header, the content and the footer

private:
    class Paginator;

    struct Box {
        double x = 0;
        double width = 0;
    };
    double headerHeight() const;
    double footerHeight() const;
    double slotHeight(Container container, bool withPageNumber) const;
    std::vector<Box> columnBoxes(const Table& table) const;
    double cellWidth(const Table& table, std::size_t column) const;
    // The cells' lines of a row piece.
    std::vector<TextBlock> typesetRow(const Typesetter& typesetter, const Table& table, const RowPiece& piece) const;
    // The line heights of every cell of every row, measured on `threads` threads.
    std::vector<std::vector<LineMetrics>> measureRows(const Table& table, std::size_t threads) const;
    static double rowHeight(const std::vector<LineMetrics>& cells);
    Size imageSize(const ImageItem& image) const;
    std::optional<TextBlock> typesetCaption(const ImageItem& image) const;

    void drawSlot(cairo_t* context, Container container, double top, const StyledText* pageNumber) const;
    void drawTable(cairo_t* context, const Table& table, const Placement& placement,
                   const std::vector<TextBlock>& cells) const;
    void drawImage(cairo_t* context, const ImageItem& image, HorizontalAlignment alignment, double y) const;

    const Document& document_;
    const Typesetter& typesetter_;
    double contentX_;
    double contentWidth_;
    double contentTop_;
    double contentBottom_;
    double headerHeight_;
    double footerHeight_;
};

HorizontalAlignment alignment(Container container);

// How many threads the process may run at once: the processors it may use.
std::size_t availableProcessors();

} // namespace quarn::pdf
