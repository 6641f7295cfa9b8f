#pragma once

#include "core/Services/ReportServices/PDF/PDFDocument.h"
#include "core/Services/ReportServices/PDF/PDFTypography.h"

#include <cstddef>
#include <vector>

typedef struct _cairo cairo_t;

namespace quarn::pdf {

// Lines [first, last) of a text.
struct LineRange {
    std::size_t first = 0;
    std::size_t last = 0;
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

// The two passes of writing a document: `paginate` breaks the content flow into
// pages; `drawPage` draws one page of that plan with the header and footer slots.
// Neither keeps the shaped text of the whole document: a table's rows are shaped
// as they are measured and again as they are drawn, so memory stays that of a page.
class PageLayout {
public:
    PageLayout(const Document& document, const Typesetter& typesetter);

    std::vector<PagePlan> paginate() const;
    void drawPage(cairo_t* context, const PagePlan& page, std::size_t pageNumber, std::size_t pageCount) const;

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
    std::vector<TextBlock> typesetRow(const Table& table, std::size_t row) const;
    double rowHeight(const std::vector<TextBlock>& cells) const;
    Size imageSize(const ImageItem& image) const;
    std::optional<TextBlock> typesetCaption(const ImageItem& image) const;

    void drawSlot(cairo_t* context, Container container, double top, const StyledText* pageNumber) const;
    void drawTable(cairo_t* context, const Table& table, const Placement& placement) const;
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

} // namespace quarn::pdf
