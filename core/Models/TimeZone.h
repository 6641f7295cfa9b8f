#pragma once

#include "core/Models/Date.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quarn {

// A time zone of the tz database, named by its identifier ("Asia/Kolkata").
class TimeZone {
public:
    // The system's current zone (read afresh, so a changed TZ takes effect);
    // callers on several threads detect it one at a time.
    static TimeZone current();
    static TimeZone utc();
    // A zone fixed at `offset` from GMT (up to 18 hours either way), or none.
    static std::optional<TimeZone> withOffset(std::chrono::seconds offset);
    // None when the identifier names no zone the system knows.
    static std::optional<TimeZone> withIdentifier(std::string_view identifier);

    const std::string& identifier() const { return identifier_; }
    // The offset from GMT in force at `moment`, daylight saving included.
    std::chrono::seconds offsetFromGMT(Date moment) const;
    // The short name in force at `moment` ("EST", "GMT+5:30"), when the zone has one.
    std::optional<std::string> abbreviation(Date moment) const;

    friend bool operator==(const TimeZone&, const TimeZone&) = default;

private:
    explicit TimeZone(std::string identifier);

    std::string identifier_;
};

// `prefix` + "+hh:mm" or "-hh:mm" for an offset from GMT ("GMT+05:30").
std::string gmtOffsetText(std::string_view prefix, std::chrono::seconds offset);

} // namespace quarn
