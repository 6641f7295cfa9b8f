#pragma once

#include <chrono>
#include <stop_token>

namespace halvex {

// Time as the restore run sees it. Injected so that tests never sleep for real.
class Clock {
public:
    using Duration = std::chrono::steady_clock::duration;
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
    // Waits for the duration; returns false when stop was requested first.
    virtual bool sleepFor(Duration duration, std::stop_token stop) = 0;
};

class SteadyClock final : public Clock {
public:
    TimePoint now() const override;
    bool sleepFor(Duration duration, std::stop_token stop) override;
};

} // namespace halvex
