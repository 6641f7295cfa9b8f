/*
 * Blocks the calling thread on a condition variable that nothing notifies, so only the timeout or
 * a stop request ends the wait.
 */
#include "core/Extensions/TaskExtensions.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace quarn {

void sleep(double seconds, std::stop_token cancellation)
{
    safeSleep(seconds, cancellation);
    if (cancellation.stop_requested())
        throw CancellationError();
}

void safeSleep(double seconds, std::stop_token cancellation)
{
    if (!std::isfinite(seconds) || seconds <= 0)
        return;
    const auto duration = std::chrono::nanoseconds(static_cast<std::int64_t>(seconds * 1'000'000'000));
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    // The predicate stays false, so a spurious wake-up goes back to waiting for the time that is
    // left.
    woken.wait_for(lock, cancellation, duration, [] { return false; });
}

} // namespace quarn
