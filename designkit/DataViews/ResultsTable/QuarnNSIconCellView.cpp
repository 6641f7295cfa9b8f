/*
 * Paints an image cell: the row background first, then the decoration in a centred square, greyed
 * when the cell is disabled.
 */
#include "designkit/DataViews/ResultsTable/QuarnNSIconCellView.h"

#include "designkit/DataViews/ResultsTable/QuarnNSTableRowView.h"
#include "designkit/DataViews/ResultsTable/ResultsTableModel.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace quarn::kit {

QRect QuarnNSIconCellView::imageRect(const QRect& cell)
{
    const QRect inner = cell.adjusted(margin, margin, -margin, -margin);
    // The shorter side decides: a 100 by 24 cell leaves 92 by 16 inside the margins, so the square
    // is 16. A cell 6 high would give -2, which is held at 0.
    const int side = std::max(0, std::min(inner.width(), inner.height()));
    QRect image(0, 0, side, side);
    image.moveCenter(inner.center());
    return image;
}

void QuarnNSIconCellView::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QuarnNSTableRowView::drawCellBackground(*painter, option, index.data(ResultsTableModel::IsBookmarkedRole).toBool());
    const QVariant decoration = index.data(Qt::DecorationRole);
    // A decoration of neither type gives a null icon, and the cell then shows only its background.
    const QIcon icon = decoration.typeId() == QMetaType::QPixmap ? QIcon(decoration.value<QPixmap>())
                                                                 : decoration.value<QIcon>();
    if (!icon.isNull())
        icon.paint(painter, imageRect(option.rect), Qt::AlignCenter,
                   option.state & QStyle::State_Enabled ? QIcon::Normal : QIcon::Disabled);
}

} // namespace quarn::kit
