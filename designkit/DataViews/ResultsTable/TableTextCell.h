#pragma once

// The item delegate of every results table cell: the row's bookmark tint, then
// the text on one line in the kit's font, cut with an ellipsis, or the
// bookmark box. Painting through a delegate makes no widget per cell.

#include <QStyledItemDelegate>

namespace quarn::kit {

class TableTextCell : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

} // namespace quarn::kit
