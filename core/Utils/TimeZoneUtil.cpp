/*
 * Shows time zones by their offset from GMT at a given moment, for the system zone alone or as a
 * sorted list of the location zones ICU knows. The same zone can show another offset for another
 * `now`, as with daylight saving time.
 */
#include "core/Utils/TimeZoneUtil.h"

#include "core/Models/TimeZone.h"
#include "core/Utils/IcuSupport.h"

#include <unicode/strenum.h>

#include <algorithm>
#include <memory>
#include <regex>

namespace quarn {

std::string TimeZoneUtil::systemTimeZoneDisplay(Date now)
{
    return gmtOffsetText("GMT", TimeZone::current().offsetFromGMT(now));
}

namespace {

// The tz database's location names ("Asia/Kolkata", also older aliases such as
// "Asia/Calcutta") and "GMT"; not the legacy names like "EST" or "US/Eastern".
bool isLocationZone(std::string_view identifier)
{
    // Compiled once, on first use. The whole identifier must match, so "GMT" passes but "Etc/GMT"
    // does not.
    static const std::regex location("(Africa|America|Antarctica|Arctic|Asia|Atlantic|Australia|Europe|Indian|Pacific)/.+|GMT");
    return std::regex_match(identifier.begin(), identifier.end(), location);
}

} // namespace

std::vector<TimezoneOption> TimeZoneUtil::timeZoneOptions(Date now)
{
    std::vector<TimezoneOption> options;
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::StringEnumeration> identifiers(
        icu::TimeZone::createTimeZoneIDEnumeration(UCAL_ZONE_TYPE_ANY, nullptr, nullptr, status));
    // The caller gets an empty list, not an error.
    if (U_FAILURE(status))
        return options;
    // snext gives null at the end or on an error; an error midway keeps the zones found so far.
    while (const icu::UnicodeString* identifier = identifiers->snext(status)) {
        const std::string name = icu_support::toUtf8(*identifier);
        const auto zone = isLocationZone(name) ? TimeZone::withIdentifier(name) : std::nullopt;
        if (!zone)
            continue;
        options.push_back({UUID(), zone->identifier() + " (" + gmtOffsetText("GMT", zone->offsetFromGMT(now)) + ")"});
    }
    std::stable_sort(options.begin(), options.end(),
                     [](const TimezoneOption& left, const TimezoneOption& right) { return left.title < right.title; });
    return options;
}

} // namespace quarn
