/*
 * Lets a test run timer-driven code without waiting: timers come from timers(), and advance()
 * fires those that fall due, in deadline order, on the calling thread. Timers enter themselves in
 * the clock's list when built and leave it when destroyed, so the clock has to outlive them.
 */
#pragma once

#include "designkit/Feedback/ViewTimer.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace quarn::kit::test {

// A clock the test moves by hand, with the view timers that run on it.
class ManualClock {
public:
    ViewTimerFactory timers()
    {
        return [this] { return std::make_unique<Timer>(*this); };
    }

    // Moves the clock on, firing each timer that falls due on the way.
    void advance(std::chrono::milliseconds by)
    {
        const auto until = now_ + by;
        // Searched afresh after each firing, so a timer that its callback restarts can fire again:
        // one restarted for 10 ms each time fires three times in an advance of 30.
        while (Timer* next = nextDue(until)) {
            now_ = next->deadline_;
            // Cleared before the callback runs, or a restart made inside it would be undone.
            next->active_ = false;
            // A copy, since the callback may restart or destroy its own timer and with it the
            // stored function.
            auto fire = next->fire_;
            fire();
        }
        now_ = until;
    }

    int liveTimers() const { return static_cast<int>(timers_.size()); }

private:
    class Timer final : public ViewTimer {
    public:
        explicit Timer(ManualClock& clock) : clock_(clock) { clock_.timers_.push_back(this); }
        ~Timer() override { std::erase(clock_.timers_, this); }
        void start(std::chrono::milliseconds delay, std::function<void()> fire) override
        {
            deadline_ = clock_.now_ + delay;
            fire_ = std::move(fire);
            active_ = true;
        }
        void stop() override { active_ = false; }
        bool isActive() const override { return active_; }

        ManualClock& clock_;
        std::chrono::milliseconds deadline_{0};
        std::function<void()> fire_;
        bool active_ = false;
    };

    Timer* nextDue(std::chrono::milliseconds until) const
    {
        Timer* next = nullptr;
        for (Timer* timer : timers_)
            if (timer->active_ && timer->deadline_ <= until && (!next || timer->deadline_ < next->deadline_))
                next = timer;
        return next;
    }

    std::chrono::milliseconds now_{0};
    std::vector<Timer*> timers_;
};

} // namespace quarn::kit::test
