/*
 * Blocks the calling thread on a condition variable that nothing notifies.
 */
#include "updater/core/Utils/CancellableWait.h"

#include "updater/core/Errors/CancellationError.h"

#include <condition_variable>
#include <mutex>

namespace quarn::updater {

void waitCancellably(std::chrono::nanoseconds duration, std::stop_token stopToken)
{
    std::mutex mutex;
    std::condition_variable_any stopped;
    std::unique_lock lock(mutex);
    // The predicate stays false, so a spurious wake-up cannot end the wait early.
    stopped.wait_for(lock, stopToken, duration, [] { return false; });
    throwIfCancelled(stopToken);
}

} // namespace quarn::updater
