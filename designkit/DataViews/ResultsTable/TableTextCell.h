#pragma once

// The item delegate of the results table's text cells (the data columns and
// the notes mark): the row's background, then the text on one line in the
// kit's font. Painting through a delegate makes no widget per cell; the
// bookmark column has QuarnNSCheckboxCell.

#include <QStyledItemDelegate>

namespace quarn::kit {

class TableTextCell : public QStyledItemDelegate {
    Q_OBJECT

public:
    enum class Layout {
        // A data column's text: 8 points inside the cell's edges, cut with an ellipsis.
        inset,
        // The notes column's mark, the cell's only content: whole and centred,
        // since the column is too narrow for the insets.
        centredMark,
    };

    static constexpr int textInset = 8;

    explicit TableTextCell(QObject* parent = nullptr, Layout layout = Layout::inset);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    Layout layout_;
};

} // namespace quarn::kit
