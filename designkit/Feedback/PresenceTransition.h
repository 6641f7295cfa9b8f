#pragma once

#include <QObject>
#include <chrono>
#include <functional>

class QVariantAnimation;
class QWidget;

namespace quarn::kit {

// How an animation runs: its length and its curve, which maps the share of
// the time gone (0 to 1) to the share of the way done (0 at the start, 1 at
// the end, in between perhaps beyond).
struct AnimationTiming {
    std::chrono::milliseconds duration;
    std::function<double(double)> curve;
};

// The system's ease-in-out curve over `duration`.
AnimationTiming easeInOut(std::chrono::milliseconds duration);

// A spring released from rest, as the system's spring animations take it:
// `response` is the period of the undamped spring in seconds and
// `dampingFraction` its damping against the critical one (below 1 it
// overshoots). The animation ends once the spring is within a thousandth of
// its end.
AnimationTiming spring(double response, double dampingFraction);

// Animates a view in and out. Its presence runs from 0 (gone) to 1 (in
// place): the view shows as soon as it starts to come in and hides once it
// is all gone, and `draw` renders each step, told whether the view is coming
// in or going out, for transitions that differ. Tests step the clock of
// `animation()` or check where it ends.
class PresenceTransition : public QObject {
    Q_OBJECT
public:
    using Draw = std::function<void(double presence, bool entering)>;

    PresenceTransition(QWidget* view, AnimationTiming timing, Draw draw);

    // Brings the view in or takes it out, from wherever it is now.
    void setPresent(bool present, bool animated = true);

    double presence() const { return presence_; }
    bool isEntering() const { return entering_; }
    QVariantAnimation* animation() const { return animation_; }

private:
    void setPresence(double presence);
    void step(double timeShare);

    QWidget* view_;
    std::function<double(double)> curve_;
    Draw draw_;
    QVariantAnimation* animation_;
    double presence_ = 0;
    double from_ = 0;
    bool entering_ = false;
};

} // namespace quarn::kit
