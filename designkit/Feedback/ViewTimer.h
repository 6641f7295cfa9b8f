#pragma once

#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

namespace quarn::kit {

// A one-shot timer owned by a view: destroying it cancels it, and starting
// it again replaces the pending deadline. Tests hand in a manual one.
class ViewTimer {
public:
    virtual ~ViewTimer() = default;
    virtual void start(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

using ViewTimerFactory = std::function<std::unique_ptr<ViewTimer>()>;

// The window thread's own timer.
class QtViewTimer final : public ViewTimer {
public:
    QtViewTimer();
    void start(std::chrono::milliseconds delay, std::function<void()> fire) override;
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
    std::function<void()> fire_;
};

ViewTimerFactory qtViewTimers();

// Seconds as a timer delay; a duration of zero or less is due at once.
std::chrono::milliseconds delayFromSeconds(double seconds);

} // namespace quarn::kit
