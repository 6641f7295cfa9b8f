#pragma once

// A results table cell that shows an image: the row's bookmark tint, then the
// index's Qt::DecorationRole icon (or pixmap) centred, scaled down to fit
// the cell within a margin, keeping its proportions; a smaller image keeps
// its size. No results table column uses it yet.

#include <QStyledItemDelegate>

namespace quarn::kit {

class QuarnNSIconCellView : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int margin = 4;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where the icon is drawn in a cell of `cell`: the largest square inside the margins, centred.
    static QRect imageRect(const QRect& cell);
};

} // namespace quarn::kit
