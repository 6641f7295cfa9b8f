#pragma once

// The results table's bookmark box, in the kit's checkbox tint: the primary
// colour in the light scheme, orange in the dark, following scheme changes.
// QuarnNSCheckbox is the header's select-all box; QuarnNSCheckboxCell paints
// the same box in every row of the bookmark column, so no widget is made per row.

#include <QAbstractButton>
#include <QStyledItemDelegate>

#include <functional>

namespace quarn::kit {

// Where a box sits in a cell or a button: `boxSize` square, centred.
QRect bookmarkBoxRect(const QRect& area);

class QuarnNSCheckbox : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int boxSize = 14;

    QuarnNSCheckbox(bool isChecked, std::function<void(bool isChecked)> onToggle, QWidget* parent = nullptr);

    // Called with the new state after each click; the state changes without it too.
    std::function<void(bool isChecked)> onToggle;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void toggleCheckbox();
};

// The bookmark column's cells: the row's bookmark tint, then the box, checked
// when the index's Qt::CheckStateRole is Qt::Checked. A click on the box sets
// the role to the other state.
class QuarnNSCheckboxCell : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};

} // namespace quarn::kit
