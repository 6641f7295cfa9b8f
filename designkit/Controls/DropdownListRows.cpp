/*
 * Lays out a long option list lazily inside a scroll area. The content widget gets its full height
 * at once, while rows are made by index as scrolling, resizing or row() reaches them. All of these
 * go through place(), which makes a row once and remembers it in rows_. Positions follow from
 * pitch() alone, so the first row has to be measured before another is placed.
 */
#include "designkit/Controls/DropdownListRows.h"

#include "designkit/Controls/FocusRing.h"
#include "designkit/Controls/FormField.h"
#include "designkit/Controls/SystemStyle.h"
#include "designkit/Theme/Fonts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>

namespace quarn::kit {

namespace {

constexpr int rowVerticalPadding = 8;
constexpr int rowHorizontalPadding = 20;
constexpr double titleSize = 14;
constexpr int dividerHeight = 1;

QFont rowTitleFont()
{
    return Font::custom(rawValue(QuarnFontType::medium), titleSize);
}

} // namespace

DropdownRow::DropdownRow(const QString& title, QWidget* trailing, QWidget* parent)
    : QAbstractButton(parent)
    , title_(new QLabel(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(rowHorizontalPadding, rowVerticalPadding, rowHorizontalPadding, rowVerticalPadding);
    row->addWidget(title_, 1, Qt::AlignVCenter | Qt::AlignLeft);
    // Presses on the title fall through to the row, which is the button.
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setLabelText(title_, title, rowTitleFont(), Color::textPrimary());
    if (trailing) {
        trailing->setParent(this);
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    // The button paints no text itself; setMarked() reads the title back from here.
    setText(title);
    FocusRing::attach(this, 0);
}

void DropdownRow::setMarked(bool marked)
{
    if (marked_ == marked)
        return;
    marked_ = marked;
    // The label's colour is set together with its text, so a new mark means setting both again.
    setLabelText(title_, text(), rowTitleFont(), marked ? Color(QColor(Qt::white)) : Color::textPrimary());
    update();
}

void DropdownRow::paintEvent(QPaintEvent*)
{
    if (marked_)
        QPainter(this).fillRect(rect(), SystemColor::blue().resolved());
}

DropdownListRows::DropdownListRows(int count, std::function<DropdownRow*(int)> makeRow,
                                   std::function<bool(int)> hasDivider, QWidget* parent)
    : QScrollArea(parent)
    , count_(count)
    , makeRow_(std::move(makeRow))
    , hasDivider_(std::move(hasDivider))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setWidgetResizable(false);
    // The list shows no sign of holding the focus: Tab goes from row to row,
    // each scrolled into view as it takes the focus.
    setFocusPolicy(Qt::NoFocus);
    auto* content = new QWidget;
    setWidget(content);
    viewport()->setAutoFillBackground(false);
    if (count_ > 0) {
        // Every row has the first one's height; it is measured once.
        rowHeight_ = place(0)->sizeHint().height();
    }
    // Full height from the start, so the scroll bar also spans rows not made yet.
    content->resize(viewport()->width(), pitch() * count_);
}

int DropdownListRows::pitch() const
{
    // The divider's point is counted for every row, with or without a divider, which keeps index *
    // pitch() exact.
    return rowHeight_ + dividerHeight;
}

// With rows 33 high the pitch is 34, so row 3 starts at 102 and its divider lies at 135.
DropdownRow* DropdownListRows::place(int index)
{
    if (const auto made = rows_.find(index); made != rows_.end())
        return made->second;
    DropdownRow* row = makeRow_(index);
    // The content widget owns the row from here on; rows_ only points to it.
    row->setParent(widget());
    const int top = index * pitch();
    // The height is still 0 only while the constructor places row 0, which then takes its own size
    // hint.
    row->setGeometry(0, top, widget()->width(), rowHeight_ ? rowHeight_ : row->sizeHint().height());
    // A child added to a parent already on screen stays hidden until it is shown.
    row->show();
    if (hasDivider_(index)) {
        QFrame* divider = systemDivider(widget());
        divider->setObjectName(QStringLiteral("divider"));
        divider->setGeometry(0, top + row->height(), widget()->width(), dividerHeight);
        divider->show();
    }
    rows_.emplace(index, row);
    return row;
}

DropdownRow* DropdownListRows::row(int index)
{
    if (index < 0 || index >= count_)
        return nullptr;
    DropdownRow* made = place(index);
    ensureWidgetVisible(made, 0, 0);
    return made;
}

void DropdownListRows::makeVisibleRows()
{
    // With no rows the upper bound below would be -1, which std::clamp does not allow.
    if (count_ == 0)
        return;
    const int top = verticalScrollBar()->value();
    const int first = std::clamp(top / pitch(), 0, count_ - 1);
    // At the very end the division gives one too many: 25 rows of pitch 40, scrolled to 600 in a
    // viewport 400 high, give 1000 / 40 = 25, clamped to 24.
    const int last = std::clamp((top + viewport()->height()) / pitch(), 0, count_ - 1);
    for (int index = first; index <= last; ++index)
        place(index);
}

QSize DropdownListRows::sizeHint() const
{
    // At most ten rows tall; a shorter list asks only for its own height.
    return {QScrollArea::sizeHint().width(), std::min(pitch() * count_, 10 * pitch())};
}

void DropdownListRows::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    const int width = viewport()->width();
    widget()->resize(width, pitch() * count_);
    // Rows and dividers are in no layout, so their width has to follow by hand.
    for (QWidget* child : widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->resize(width, child->height());
    // A taller viewport can uncover rows without any scrolling.
    makeVisibleRows();
}

void DropdownListRows::scrollContentsBy(int dx, int dy)
{
    QScrollArea::scrollContentsBy(dx, dy);
    makeVisibleRows();
}

} // namespace quarn::kit
