/*
 * Fills the background of a row or of one of its cells, with the bookmark tint below and the
 * selection highlight above.
 */
#include "designkit/DataViews/ResultsTable/QuarnNSTableRowView.h"

#include "designkit/Theme/Colors.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>

namespace quarn::kit {

QColor QuarnNSTableRowView::bookmarkedFill()
{
    QColor fill = Color::bookmarkedBackground().resolved();
    // Scales the colour's own opacity instead of replacing it: an opaque colour ends at 0.3, one
    // at 0.5 ends at 0.15.
    fill.setAlphaF(fill.alphaF() * 0.3f);
    return fill;
}

void QuarnNSTableRowView::drawBackground(QPainter& painter, const QRectF& rect, bool isBookmarked)
{
    if (isBookmarked)
        painter.fillRect(rect, bookmarkedFill());
}

void QuarnNSTableRowView::drawCellBackground(QPainter& painter, const QStyleOptionViewItem& option, bool isBookmarked)
{
    drawBackground(painter, option.rect, isBookmarked);
    if (!(option.state & QStyle::State_Selected))
        return;
    // Disabled is tested first, so a disabled cell keeps the disabled highlight even in an active
    // window.
    const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : option.state & QStyle::State_Active   ? QPalette::Normal
                                                                               : QPalette::Inactive;
    painter.fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
}

} // namespace quarn::kit
