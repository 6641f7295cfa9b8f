#pragma once

// How a results table row paints its background: bookmarked rows are tinted,
// and the selection is drawn over the tint. Each cell paints its part of the
// row over the whole cell, so the row shows no seams at the cells' edges.

#include <QColor>
#include <QRectF>

class QPainter;
class QStyleOptionViewItem;

namespace quarn::kit {

class QuarnNSTableRowView {
public:
    // Color.bookmarkedBackground at 30 % opacity.
    static QColor bookmarkedFill();
    // Tints `rect` when the row is bookmarked; leaves the view's own background otherwise.
    static void drawBackground(QPainter& painter, const QRectF& rect, bool isBookmarked);
    // The row's background within one cell, `option.rect` whole: the bookmark
    // tint, then the selection when the row is selected.
    static void drawCellBackground(QPainter& painter, const QStyleOptionViewItem& option, bool isBookmarked);
};

} // namespace quarn::kit
