/*
 * Builds a labelled switch from one button and a picture of a track and knob. A click flips the
 * owner's flag and leaves the picture alone; the binding's changed signal then calls setOn, which
 * starts the slide. Each step of the animation asks for a repaint, and painting derives the knob's
 * place from the animation's current value. The flag in the binding is the state that counts, and
 * the graphic holds a copy for drawing.
 */
#include "designkit/Controls/QuarnSwitchWithTint.h"

#include "designkit/Controls/FocusRing.h"
#include "designkit/Controls/FormField.h"
#include "designkit/Controls/Shapes.h"
#include "designkit/Controls/SystemStyle.h"
#include "designkit/Theme/Fonts.h"
#include "designkit/Theme/ViewHelpers.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace quarn::kit {

namespace {

constexpr int labelSpacing = 12;
constexpr double switchRingRadius = 6;
constexpr double outlineWidth = 0.5;
constexpr double outlineOpacity = 0.06;
constexpr double offTrackOpacity = 0.3;
constexpr double shadowOpacity = 0.12;
constexpr double shadowRadius = 1.5;
constexpr double shadowOffset = 1;

} // namespace

SwitchGraphic::SwitchGraphic(QuarnSwitchWithTint style, bool isOn, QWidget* parent)
    : QWidget(parent)
    , style_(std::move(style))
    , isOn_(isOn)
    , slide_(new QVariantAnimation(this))
{
    slide_->setDuration(slideMilliseconds);
    slide_->setEasingCurve(QEasingCurve::InOutQuad);
    // Equal start and end values rest the knob at its side before a slide has run, since knobRect
    // reads the animation even when it is stopped.
    slide_->setStartValue(isOn ? 1.0 : 0.0);
    slide_->setEndValue(isOn ? 1.0 : 0.0);
    // QWidget::update has several overloads; the empty qOverload picks the one without arguments
    // and drops the animated value.
    connect(slide_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    setFixedSize(sizeHint());
    setAccessibleName(isOn ? QStringLiteral("On") : QStringLiteral("Off"));
}

QSize SwitchGraphic::sizeHint() const
{
    return QSizeF(style_.toggleWidth(), style_.toggleHeight()).toSize();
}

void SwitchGraphic::setOn(bool isOn)
{
    if (isOn_ == isOn)
        return;
    isOn_ = isOn;
    setAccessibleName(isOn ? QStringLiteral("On") : QStringLiteral("Off"));
    // From wherever the knob is now, so a second click mid-slide turns it back smoothly.
    const QVariant from = slide_->currentValue();
    // The current value was copied first because new start and end values can change it. Switched
    // off at 0.4, the knob runs from 0.4 to 0 and still takes the full slideMilliseconds.
    slide_->stop();
    slide_->setStartValue(from);
    slide_->setEndValue(isOn ? 1.0 : 0.0);
    slide_->start();
    // The track's colour follows isOn_ and changes at once, while the knob is still sliding.
    update();
}

QRectF SwitchGraphic::knobRect() const
{
    // 0 is the off place, 1 the on place.
    const double progress = slide_->currentValue().toDouble();
    // Maps 0..1 to -1..1 around the track's centre: progress 0 gives -knobTravel, 0.5 gives no
    // shift and 1 gives +knobTravel.
    const double shift = (2 * progress - 1) * style_.knobTravel();
    QRectF knob(QPointF(), style_.knobSize());
    knob.moveCenter(QPointF(style_.toggleWidth() / 2 + shift, style_.toggleHeight() / 2));
    return knob;
}

void SwitchGraphic::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath track = capsulePath(QRectF(0, 0, style_.toggleWidth(), style_.toggleHeight()));
    const QColor onColor = style_.tintColor() ? style_.tintColor()->resolved() : palette().color(QPalette::Highlight);
    painter.fillPath(track, isOn_ ? onColor : withOpacity(SystemColor::gray(), offTrackOpacity).resolved());
    painter.strokePath(track, QPen(QColor::fromRgbF(0, 0, 0, outlineOpacity), outlineWidth));

    const QRectF knob = knobRect();
    // A soft shadow under the knob: a few widening rings that fade out.
    constexpr int shadowRings = 3;
    // The rings spread by 1.5, 1 and 0.5, each with a third of the opacity (0.04). They overlap,
    // so the shadow is darkest next to the knob, which is painted last and covers the middle.
    for (int ring = shadowRings; ring >= 1; --ring) {
        const double spread = shadowRadius * ring / shadowRings;
        painter.fillPath(capsulePath(knob.translated(0, shadowOffset).adjusted(-spread, -spread, spread, spread)),
                         QColor::fromRgbF(0, 0, 0, shadowOpacity / shadowRings));
    }
    painter.fillPath(capsulePath(knob), Qt::white);
}

QuarnSwitch::QuarnSwitch(const QString& label, Binding<bool>& isOn, QuarnSwitchWithTint style, QWidget* parent)
    : QAbstractButton(parent)
    , isOn_(isOn)
    , label_(new QLabel(this))
    , graphic_(new SwitchGraphic(std::move(style), isOn.value(), this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(labelSpacing);
    row->addWidget(label_, 0, Qt::AlignVCenter);
    row->addWidget(graphic_, 0, Qt::AlignVCenter);
    // Both are pictures of this one button, which takes every click.
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    graphic_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setLabelText(label_, label, Font::regular(QuarnFontSize::b2), Color::textPrimary());
    // paintEvent draws nothing, so this text is not seen; Qt's accessibility support uses a
    // button's text as its name.
    setText(label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);

    // The button is not checkable: the new state is worked out from the binding at the moment of
    // the click, so it stays right after the owner has changed the flag.
    connect(this, &QAbstractButton::clicked, this, [this] { isOn_.set(!isOn_.value()); });
    connect(&isOn_, &BindingNotifier::changed, this, [this] { graphic_->setOn(isOn_.value()); });
    FocusRing::attach(this, switchRingRadius);
}

// QAbstractButton leaves paintEvent pure virtual, so this override has to exist even though it is
// empty.
void QuarnSwitch::paintEvent(QPaintEvent*)
{
    // The label and the graphic draw themselves.
}

} // namespace quarn::kit
