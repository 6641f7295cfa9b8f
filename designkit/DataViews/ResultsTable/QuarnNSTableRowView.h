#pragma once

// How a results table row paints its background: bookmarked rows are tinted.

#include <QColor>
#include <QRectF>

class QPainter;

namespace quarn::kit {

class QuarnNSTableRowView {
public:
    // Color.bookmarkedBackground at 30 % opacity.
    static QColor bookmarkedFill();
    // Tints `rect` when the row is bookmarked; leaves the view's own background otherwise.
    static void drawBackground(QPainter& painter, const QRectF& rect, bool isBookmarked);
};

} // namespace quarn::kit
