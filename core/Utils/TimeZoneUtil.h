#pragma once

#include "core/Models/Date.h"
#include "core/Models/UUID.h"

#include <string>
#include <vector>

namespace quarn {

// One entry of a time-zone picker.
struct TimezoneOption {
    UUID id;
    std::string title; // "Asia/Kolkata (GMT+05:30)"

    friend bool operator==(const TimezoneOption&, const TimezoneOption&) = default;
};

struct TimeZoneUtil {
    // The system zone's offset now, as "GMT+05:30".
    static std::string systemTimeZoneDisplay(Date now = std::chrono::system_clock::now());
    // Every known zone with its offset now, sorted by title; new identities on each call.
    static std::vector<TimezoneOption> timeZoneOptions(Date now = std::chrono::system_clock::now());
};

} // namespace quarn
