#pragma once

#include <chrono>
#include <functional>
#include <stop_token>

namespace quarn::updater {

// A timed wait that a stop request ends early: it returns after the duration,
// or throws CancellationError as soon as the token is asked to stop. Services
// take one as a constructor argument so tests can wait without sleeping.
using CancellableWait = std::function<void(std::chrono::nanoseconds duration, std::stop_token stopToken)>;

// The real wait, on the steady clock.
void waitCancellably(std::chrono::nanoseconds duration, std::stop_token stopToken);

} // namespace quarn::updater
