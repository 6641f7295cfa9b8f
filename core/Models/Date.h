#pragma once

#include <chrono>
#include <cstdint>

namespace quarn {

// A moment in time, as the library passes dates around everywhere.
using Date = std::chrono::system_clock::time_point;

// The platform's distant past, 1 January of year 1 (-62,135,769,600 seconds from
// the Unix epoch): the marker of a timestamp that a source does not know. A Date
// counts nanoseconds and reaches back only to 1677, so its earliest value stands
// for the distant past, and formatting shows it as that moment.
inline constexpr Date distantPast = Date::min();
inline constexpr std::int64_t distantPastUnixSeconds = -62'135'769'600;

} // namespace quarn
