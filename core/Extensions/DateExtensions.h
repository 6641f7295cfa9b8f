#pragma once

#include "core/Models/Date.h"
#include "core/Models/DateFormat.h"
#include "core/Models/TimeZone.h"

#include <optional>
#include <string>
#include <string_view>

namespace quarn {

// Every function makes its own formatter or calendar, so any thread may call them.
// The functions that compare with the present moment take it as `now`.

std::string formatted(Date date, DateFormat format, const TimeZone& zone);

// The date for the whole text, or none when the text does not fit the format.
std::optional<Date> toDate(std::string_view text, DateFormat format, const TimeZone& zone);

// The start of the date's day in `zone`, but never later than the start of today.
Date startOfDay(Date date, const TimeZone& zone, Date now = std::chrono::system_clock::now());

// The last second of the date's day in `zone`, but never later than `now`;
// none only when the calendar cannot step to the next day.
std::optional<Date> endOfDay(Date date, const TimeZone& zone, Date now = std::chrono::system_clock::now());

// The moment at which a clock in `target` shows what a clock in `source` showed at `date`.
Date convert(Date date, const TimeZone& source, const TimeZone& target);

// Reads `text` as a clock reading in `zone` and writes it in the system's zone and
// locale with the target pattern; returns the text unchanged when it does not parse.
std::string toDateString(std::string_view text, DateFormat source, DateFormat target, const TimeZone& zone);
std::string toDateString(std::string_view text, std::string_view sourcePattern, std::string_view targetPattern,
                         const TimeZone& zone);

} // namespace quarn
