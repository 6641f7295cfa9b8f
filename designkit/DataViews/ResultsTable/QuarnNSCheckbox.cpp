/*
 * Draws and toggles the bookmark box in two forms, a button widget and an item delegate. Both
 * place it with bookmarkBoxRect and paint it with drawCheckbox, so they look alike. The button
 * reports its new state through a callback, while the delegate writes the opposite check state to
 * the model.
 */
#include "designkit/DataViews/ResultsTable/QuarnNSCheckbox.h"

#include "designkit/Controls/QuarnCheckbox.h"
#include "designkit/DataViews/ResultsTable/QuarnNSTableRowView.h"
#include "designkit/DataViews/ResultsTable/ResultsTableModel.h"
#include "designkit/Theme/ViewHelpers.h"

#include <QMouseEvent>
#include <QPainter>

namespace quarn::kit {

QRect bookmarkBoxRect(const QRect& area)
{
    QRect box(0, 0, QuarnNSCheckbox::boxSize, QuarnNSCheckbox::boxSize);
    // QRect centres are whole pixels: in a 40 by 24 area at the origin the centre is (19, 11),
    // which puts the box's top left corner at (13, 5).
    box.moveCenter(area.center());
    return box;
}

QuarnNSCheckbox::QuarnNSCheckbox(bool isChecked, std::function<void(bool)> onToggle, QWidget* parent)
    : QAbstractButton(parent)
    , onToggle(std::move(onToggle))
{
    setCheckable(true);
    setChecked(isChecked);
    setAttribute(Qt::WA_TranslucentBackground);
    controlForegroundColor(this, checkboxTint());
    // Qt emits clicked for clicks but not for setChecked, so setting the state from code does not
    // call onToggle. By then isChecked() already holds the new state.
    connect(this, &QAbstractButton::clicked, this, &QuarnNSCheckbox::toggleCheckbox);
}

void QuarnNSCheckbox::toggleCheckbox()
{
    if (onToggle)
        onToggle(isChecked());
}

void QuarnNSCheckbox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawCheckbox(painter, bookmarkBoxRect(rect()), isChecked(), palette().color(QPalette::Highlight),
                 palette().color(QPalette::Base));
}

void QuarnNSCheckboxCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QuarnNSTableRowView::drawCellBackground(*painter, option, index.data(ResultsTableModel::IsBookmarkedRole).toBool());
    const bool checked = index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
    drawCheckbox(*painter, bookmarkBoxRect(option.rect), checked, checkboxTint().resolved(),
                 option.palette.color(QPalette::Base));
}

bool QuarnNSCheckboxCell::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                      const QModelIndex& index)
{
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
        return QStyledItemDelegate::editorEvent(event, model, option, index); // the space bar
    const auto* click = static_cast<QMouseEvent*>(event);
    // Returning false leaves the click to the view, so a press beside the box acts on the row as
    // in other columns.
    if (!(index.flags() & Qt::ItemIsUserCheckable) || click->button() != Qt::LeftButton
        || !bookmarkBoxRect(option.rect).contains(click->position().toPoint()))
        return false;
    // Only the release toggles. A double click brings two releases, so it toggles twice and ends
    // at the state it began with.
    if (type != QEvent::MouseButtonRelease)
        return true; // the box takes the whole click
    const bool checked = index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
    return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

} // namespace quarn::kit
