#pragma once

// The item delegate of the results table's text cells (the data columns and
// the notes mark): the row's bookmark tint, then the text on one line in the
// kit's font, cut with an ellipsis. Painting through a delegate makes no
// widget per cell; the bookmark column has QuarnNSCheckboxCell.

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
