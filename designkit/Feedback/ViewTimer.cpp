/*
 * Runs a stored callback through a single-shot QTimer; starting again replaces both callback and
 * deadline.
 */
#include "designkit/Feedback/ViewTimer.h"

#include <cmath>

namespace quarn::kit {

QtViewTimer::QtViewTimer()
{
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (fire_)
            fire_();
    });
}

void QtViewTimer::start(std::chrono::milliseconds delay, std::function<void()> fire)
{
    fire_ = std::move(fire);
    timer_.start(delay);
}

ViewTimerFactory qtViewTimers()
{
    return [] { return std::make_unique<QtViewTimer>(); };
}

std::chrono::milliseconds delayFromSeconds(double seconds)
{
    // Written as a negation so that NaN also gives zero. Otherwise the delay is rounded: 0.0126
    // seconds becomes 13 milliseconds.
    if (!(seconds > 0))
        return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(std::llround(seconds * 1000));
}

} // namespace quarn::kit
