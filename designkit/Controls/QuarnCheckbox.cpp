/*
 * Draws a checkbox and its title as one button whose state lives in the bound flag, not in the
 * button's own checked state. A click writes the inverted flag to the binding, its change signal
 * calls refresh, and refresh hands the value to the box, which repaints. A change made to the flag
 * elsewhere takes the same way to the screen, so the two cannot drift apart.
 */
#include "designkit/Controls/QuarnCheckbox.h"

#include "designkit/Controls/FocusRing.h"
#include "designkit/Controls/FormField.h"
#include "designkit/Controls/SystemStyle.h"
#include "designkit/Theme/Fonts.h"
#include "designkit/Theme/Gradients.h"
#include "designkit/Theme/ViewHelpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace quarn::kit {

namespace {

constexpr int titleSpacing = 6;
constexpr double checkboxRingRadius = 4;

} // namespace

Color checkboxTint()
{
    return Color(Color::appPrimary().light(), SystemColor::orange().dark());
}

void drawCheckbox(QPainter& painter, const QRectF& box, bool checked, const QColor& tint, const QColor& base)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel border on whole pixels: a 14 by 14 box gives a shape
    // from 0.5 to 13.5, and the stroke then covers 0 to 14.
    const QRectF r = box.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(r, 3, 3);
    if (checked) {
        painter.fillPath(shape, tint);
        painter.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The tick's corners are fractions of the shape, so it scales with the box. With a
        // 13-pixel side the first corner lies at x = 0.5 + 3.25 = 3.75 and y = 0.5 + 6.76 = 7.26.
        painter.drawPolyline(QPolygonF{{r.left() + r.width() * 0.25, r.top() + r.height() * 0.52},
                                       {r.left() + r.width() * 0.43, r.top() + r.height() * 0.70},
                                       {r.left() + r.width() * 0.76, r.top() + r.height() * 0.30}});
    } else {
        painter.fillPath(shape, base);
        painter.setPen(QPen(SystemColor::gray().resolved(), 1));
        painter.drawPath(shape);
    }
    painter.restore();
}

CheckboxBox::CheckboxBox(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TranslucentBackground);
}

void CheckboxBox::setChecked(bool checked)
{
    if (checked_ == checked)
        return;
    checked_ = checked;
    update();
}

void CheckboxBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawCheckbox(painter, rect(), checked_, palette().color(QPalette::Highlight), palette().color(QPalette::Base));
}

QuarnCheckbox::QuarnCheckbox(const QString& title, Binding<bool>& isChecked, QWidget* parent)
    : QAbstractButton(parent)
    , isChecked_(isChecked)
    , box_(new CheckboxBox(this))
    , title_(new QLabel(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(titleSpacing);
    row->addWidget(box_, 0, Qt::AlignVCenter);
    row->addWidget(title_, 0, Qt::AlignVCenter);
    // The box and the title are pictures of this one button, which takes every click.
    box_->setAttribute(Qt::WA_TransparentForMouseEvents);
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    controlForegroundColor(box_, checkboxTint());
    primaryLinearGradient(box_);
    setLabelText(title_, title, Font::regular(QuarnFontSize::b2), Color::textPrimary());
    title_->setVisible(!title.isEmpty());
    // The button's own text is not painted, as paintEvent is empty, but Qt still offers it to
    // assistive tools as the button's name.
    setText(title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);

    // The handler leaves the box alone; the new state shows only once the binding announces it.
    connect(this, &QAbstractButton::clicked, this, [this] { isChecked_.set(!isChecked_.value()); });
    connect(&isChecked_, &BindingNotifier::changed, this, &QuarnCheckbox::refresh);
    // The change signal covers later changes only, so the starting value has to be read here.
    refresh();
    FocusRing::attach(this, checkboxRingRadius);
}

void QuarnCheckbox::refresh()
{
    box_->setChecked(isChecked_.value());
}

void QuarnCheckbox::paintEvent(QPaintEvent*)
{
    // The box and the title draw themselves.
}

} // namespace quarn::kit
