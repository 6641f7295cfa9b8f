/*
 * Turns a change of presence into animation steps: a timing gives a length and a curve, and the
 * transition feeds the curve's result to a draw callback. setPresent() picks the direction,
 * remembers where the view stands and starts the clock; each tick then goes through step() to
 * setPresence(). Showing comes before the first step and hiding after the last.
 */
#include "designkit/Feedback/PresenceTransition.h"

#include <QEasingCurve>
#include <QVariantAnimation>
#include <QWidget>
#include <cmath>
#include <numbers>

namespace quarn::kit {

AnimationTiming easeInOut(std::chrono::milliseconds duration)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    // The lambda keeps its own copy of the curve, which therefore outlives this function.
    return {duration, [curve](double share) { return curve.valueForProgress(share); }};
}

// Both arguments must be above zero, as both end up in divisors. For spring(0.5, 0.8) natural is
// about 12.57 and decay 10.05, so it settles after 6.91 / 10.05 = 0.687 seconds, or 687 ms.
AnimationTiming spring(double response, double dampingFraction)
{
    const double natural = 2 * std::numbers::pi / response; // angular frequency, undamped
    const double decay = dampingFraction * natural;
    const double damped = natural * std::sqrt(std::max(0.0, 1 - dampingFraction * dampingFraction));
    const double settling = -std::log(0.001) / decay; // seconds
    return {std::chrono::milliseconds(std::lround(1000 * settling)), [=](double share) {
                // At the end the formula is still about a thousandth off, so the exact 1 is
                // returned instead.
                if (share >= 1)
                    return 1.0;
                const double t = share * settling;
                // Displacement of an underdamped spring released from rest; a
                // critically or over-damped one (damped == 0) takes the limit.
                const double swing = damped > 0 ? std::cos(damped * t) + decay / damped * std::sin(damped * t)
                                                : 1 + decay * t;
                return 1 - std::exp(-decay * t) * swing;
            }};
}

PresenceTransition::PresenceTransition(QWidget* view, AnimationTiming timing, Draw draw)
    : QObject(view)
    , view_(view)
    , curve_(std::move(timing.curve))
    , draw_(std::move(draw))
    , animation_(new QVariantAnimation(this))
{
    // The animation runs through the share of its time; the curve makes that the share of the way.
    animation_->setDuration(static_cast<int>(timing.duration.count()));
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& share) { step(share.toDouble()); });
    connect(animation_, &QVariantAnimation::finished, this, [this] {
        if (!entering_)
            view_->hide();
    });
}

void PresenceTransition::setPresent(bool present, bool animated)
{
    // Set before anything is drawn, since step() and the draw callback read the direction from it.
    entering_ = present;
    animation_->stop();
    // Taking out a view that is already hidden ends here, with no draw and presence_ unchanged.
    if (present)
        view_->show();
    else if (view_->isHidden())
        return;
    const double target = present ? 1 : 0;
    if (!animated || presence_ == target) {
        setPresence(target);
        if (!present)
            view_->hide();
        return;
    }
    from_ = presence_;
    step(0); // the animation reports no value until its first move
    animation_->start();
}

// Going out from 0.4, a curve value of 0.5 gives 0.4 + (0 - 0.4) * 0.5 = 0.2, so a reversal starts
// without a jump.
void PresenceTransition::step(double timeShare)
{
    const double target = entering_ ? 1 : 0;
    setPresence(from_ + (target - from_) * curve_(timeShare));
}

// The value is not clamped: a spring that overshoots hands draw more than 1.
void PresenceTransition::setPresence(double presence)
{
    presence_ = presence;
    draw_(presence_, entering_);
}

} // namespace quarn::kit
