#pragma once

#include <exception>
#include <stop_token>

namespace quarn::updater {

// Thrown where a run notices that it was asked to stop: by the runner before a
// step, or by a step body whose own waiting was cancelled.
class CancellationError : public std::exception {
public:
    const char* what() const noexcept override { return "The operation was cancelled."; }
};

inline void throwIfCancelled(const std::stop_token& token)
{
    if (token.stop_requested())
        throw CancellationError();
}

} // namespace quarn::updater
