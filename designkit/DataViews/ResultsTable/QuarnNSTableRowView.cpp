#include "designkit/DataViews/ResultsTable/QuarnNSTableRowView.h"

#include "designkit/Theme/Colors.h"

#include <QPainter>

namespace quarn::kit {

QColor QuarnNSTableRowView::bookmarkedFill()
{
    QColor fill = Color::bookmarkedBackground().resolved();
    fill.setAlphaF(fill.alphaF() * 0.3f);
    return fill;
}

void QuarnNSTableRowView::drawBackground(QPainter& painter, const QRectF& rect, bool isBookmarked)
{
    if (isBookmarked)
        painter.fillRect(rect, bookmarkedFill());
}

} // namespace quarn::kit
