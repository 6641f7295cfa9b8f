/*
 * Draws one cell straight onto the view's painter, in one of two layouts fixed at construction.
 * paint() copies the option it is given and has initStyleOption() fill the copy with the index's
 * text, the font and the text colour. The background and the text are then both drawn from that
 * copy.
 */
#include "designkit/DataViews/ResultsTable/TableTextCell.h"

#include "designkit/DataViews/ResultsTable/QuarnNSTableRowView.h"
#include "designkit/DataViews/ResultsTable/ResultsTableModel.h"
#include "designkit/Theme/BoundedText.h"
#include "designkit/Theme/Colors.h"
#include "designkit/Theme/Fonts.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

namespace quarn::kit {

TableTextCell::TableTextCell(QObject* parent, Layout layout)
    : QStyledItemDelegate(parent)
    , layout_(layout)
{
}

void TableTextCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    // Background, bookmark tint and selection fill the whole cell; only the text is inset.
    QuarnNSTableRowView::drawCellBackground(*painter, cell, index.data(ResultsTableModel::IsBookmarkedRole).toBool());
    // An empty cell still has its background, and leaving before save() keeps save and restore
    // paired.
    if (cell.text.isEmpty())
        return;
    painter->save();
    painter->setFont(cell.font);
    const QPalette::ColorGroup group = cell.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    painter->setPen(cell.palette.color(group, cell.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                                  : QPalette::Text));
    // Shaping is what a paint costs: only as much text as fills the cell is shaped.
    const QFontMetrics metrics(cell.font);
    if (layout_ == Layout::centredMark) {
        painter->drawText(cell.rect, Qt::AlignCenter, boundedLine(cell.text, metrics, cell.rect.width()));
    } else {
        // A cell 100 wide leaves 84 for the text, and the same narrowed width bounds and elides
        // it.
        const QRect text = cell.rect.adjusted(textInset, 0, -textInset, 0);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(boundedLine(cell.text, metrics, text.width()), Qt::ElideRight, text.width()));
    }
    painter->restore();
}

void TableTextCell::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    // The base call goes first, since it may set the font and text colour from the model's roles
    // and would otherwise override the kit's.
    QStyledItemDelegate::initStyleOption(option, index);
    option->font = Font::custom(QStringLiteral("Poppins-Regular"), 14);
    // Without a colour group this sets the normal, inactive and disabled groups alike;
    // HighlightedText, used for selected cells, is left as it was.
    option->palette.setColor(QPalette::Text, Color::textPrimary().resolved());
}

} // namespace quarn::kit
