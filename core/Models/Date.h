#pragma once

#include <chrono>

namespace quarn {

// A moment in time, as the library passes dates around everywhere.
using Date = std::chrono::system_clock::time_point;

} // namespace quarn
