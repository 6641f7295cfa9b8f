#include "core/Utils/TimeZoneUtil.h"

#include "core/Models/TimeZone.h"
#include "core/Utils/IcuSupport.h"

#include <unicode/strenum.h>

#include <algorithm>
#include <memory>

namespace quarn {

std::string TimeZoneUtil::systemTimeZoneDisplay(Date now)
{
    return gmtOffsetText("GMT", TimeZone::current().offsetFromGMT(now));
}

std::vector<TimezoneOption> TimeZoneUtil::timeZoneOptions(Date now)
{
    std::vector<TimezoneOption> options;
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::StringEnumeration> identifiers(
        icu::TimeZone::createTimeZoneIDEnumeration(UCAL_ZONE_TYPE_CANONICAL_LOCATION, nullptr, nullptr, status));
    if (U_FAILURE(status))
        return options;
    while (const icu::UnicodeString* identifier = identifiers->snext(status)) {
        const auto zone = TimeZone::withIdentifier(icu_support::toUtf8(*identifier));
        if (!zone)
            continue;
        options.push_back({UUID(), zone->identifier() + " (" + gmtOffsetText("GMT", zone->offsetFromGMT(now)) + ")"});
    }
    std::stable_sort(options.begin(), options.end(),
                     [](const TimezoneOption& left, const TimezoneOption& right) { return left.title < right.title; });
    return options;
}

} // namespace quarn
