/*
 * A steady clock whose sleep is a timed wait that nothing notifies, so it ends early just when a
 * stop is requested.
 */
#include "image-restore/Platform/Clock.h"

#include <condition_variable>
#include <mutex>

namespace halvex {

Clock::TimePoint SteadyClock::now() const { return std::chrono::steady_clock::now(); }

bool SteadyClock::sleepFor(Duration duration, std::stop_token stop)
{
    std::mutex mutex;
    std::condition_variable_any wakeUp;
    std::unique_lock lock(mutex);
    return !wakeUp.wait_for(lock, stop, duration, [] { return false; }) && !stop.stop_requested();
}

} // namespace halvex
