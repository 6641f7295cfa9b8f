#include "designkit/Controls/QuarnCheckbox.h"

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

// Colour-scheme dependent: the primary colour in the light scheme, orange in the dark.
Color checkboxControlColor()
{
    return Color(Color::appPrimary().light(), SystemColor::orange().dark());
}

} // namespace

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
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 3, 3);
    if (checked_) {
        painter.fillPath(shape, palette().color(QPalette::Highlight));
        QPen tick(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(tick);
        const QRectF r = box;
        painter.drawPolyline(QPolygonF{{r.left() + r.width() * 0.25, r.top() + r.height() * 0.52},
                                       {r.left() + r.width() * 0.43, r.top() + r.height() * 0.70},
                                       {r.left() + r.width() * 0.76, r.top() + r.height() * 0.30}});
    } else {
        painter.fillPath(shape, palette().color(QPalette::Base));
        painter.setPen(QPen(SystemColor::gray().resolved(), 1));
        painter.drawPath(shape);
    }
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
    controlForegroundColor(box_, checkboxControlColor());
    primaryLinearGradient(box_);
    setLabelText(title_, title, Font::regular(QuarnFontSize::b2), Color::textPrimary());
    title_->setVisible(!title.isEmpty());
    setText(title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);

    connect(this, &QAbstractButton::clicked, this, [this] { isChecked_.set(!isChecked_.value()); });
    connect(&isChecked_, &BindingNotifier::changed, this, &QuarnCheckbox::refresh);
    refresh();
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
