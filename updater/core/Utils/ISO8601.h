#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quarn::updater {

// The internet date-time form in UTC with whole seconds: 2026-03-01T09:15:02Z.
std::string iso8601String(std::chrono::system_clock::time_point time);

// Reads exactly the form above; anything else gives no time.
std::optional<std::chrono::sys_seconds> parseISO8601(std::string_view text);

} // namespace quarn::updater
