#include "designkit/DataViews/ResultsTable/TableTextCell.h"

#include "designkit/DataViews/ResultsTable/QuarnNSTableRowView.h"
#include "designkit/DataViews/ResultsTable/ResultsTableModel.h"
#include "designkit/Theme/Colors.h"
#include "designkit/Theme/Fonts.h"

#include <QPainter>

namespace quarn::kit {

void TableTextCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QuarnNSTableRowView::drawBackground(*painter, option.rect, index.data(ResultsTableModel::IsBookmarkedRole).toBool());
    QStyledItemDelegate::paint(painter, option, index);
}

void TableTextCell::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->font = Font::custom(QStringLiteral("Poppins-Regular"), 14);
    option->palette.setColor(QPalette::Text, Color::textPrimary().resolved());
    option->textElideMode = Qt::ElideRight;
    option->displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option->rect.adjust(8, 0, -8, 0);
}

} // namespace quarn::kit
