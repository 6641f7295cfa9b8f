#pragma once

#include <chrono>
#include <functional>
#include <optional>

namespace quarn::testing {

// Runs the application's own event loop, as the program does, with `action`
// as its first event, until the application ends; its exit status, or none
// when it did not end within `limit`. Nothing of the run is left for a later
// test: neither its timers nor the quit that closing the last window posts as
// the application ends, which would end the next loop a later test runs.
std::optional<int> runApplicationUntilItEnds(const std::function<void()>& action, std::chrono::milliseconds limit);

} // namespace quarn::testing
