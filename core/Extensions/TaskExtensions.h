#pragma once

#include <exception>
#include <stop_token>

namespace quarn {

// Thrown by `sleep` when the waiting task is cancelled.
class CancellationError : public std::exception {
public:
    const char* what() const noexcept override { return "The task was cancelled."; }
};

// Waits `seconds` (whole nanoseconds, fraction dropped; nothing for a negative
// or non-finite duration) or until `cancellation` is requested, then throws
// `CancellationError` if it was.
void sleep(double seconds, std::stop_token cancellation = {});

// The same wait; a cancellation only ends it early.
void safeSleep(double seconds, std::stop_token cancellation = {});

} // namespace quarn
