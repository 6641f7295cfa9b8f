#include "core/Models/TimeZone.h"

#include "core/Utils/IcuSupport.h"

#include <unicode/timezone.h>

#include <cstdio>
#include <mutex>

namespace quarn {

TimeZone::TimeZone(std::string identifier)
    : identifier_(std::move(identifier))
{
}

TimeZone TimeZone::current()
{
    // ICU reads the host's zone into a static buffer of its own, so no two
    // threads may detect it at once. ICU also detects it once, on its own,
    // for its default zone (the first formatter made anywhere asks for it):
    // that is done first, so it never runs beside a detection here.
    static std::mutex detection;
    const std::lock_guard lock(detection);
    static std::once_flag defaultZoneDetected;
    std::call_once(defaultZoneDetected, [] { const std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault()); });
    const std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
    if (!host || *host == icu::TimeZone::getUnknown())
        return utc();
    icu::UnicodeString identifier;
    host->getID(identifier);
    return TimeZone(icu_support::toUtf8(identifier));
}

TimeZone TimeZone::utc()
{
    return TimeZone("UTC");
}

std::optional<TimeZone> TimeZone::withIdentifier(std::string_view identifier)
{
    const std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu_support::fromUtf8(identifier)));
    if (!zone || *zone == icu::TimeZone::getUnknown())
        return std::nullopt;
    return TimeZone(std::string(identifier));
}

std::optional<TimeZone> TimeZone::withOffset(std::chrono::seconds offset)
{
    if (std::chrono::abs(offset) > std::chrono::hours(18))
        return std::nullopt;
    return withIdentifier(gmtOffsetText("GMT", offset));
}

std::optional<std::string> TimeZone::abbreviation(Date moment) const
{
    const auto formatter = icu_support::makeDateFormatter("z", *this, icu::Locale::getUS());
    icu::UnicodeString text;
    formatter->format(icu_support::toUDate(moment), text);
    if (text.isEmpty())
        return std::nullopt;
    return icu_support::toUtf8(text);
}

std::chrono::seconds TimeZone::offsetFromGMT(Date moment) const
{
    const auto zone = icu_support::makeTimeZone(*this);
    int32_t rawOffset = 0;
    int32_t dstOffset = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone->getOffset(icu_support::toUDate(moment), false, rawOffset, dstOffset, status);
    if (U_FAILURE(status))
        return std::chrono::seconds(0);
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::milliseconds(rawOffset + dstOffset));
}

std::string gmtOffsetText(std::string_view prefix, std::chrono::seconds offset)
{
    const long long seconds = offset.count();
    const long long magnitude = seconds < 0 ? -seconds : seconds;
    char text[32];
    std::snprintf(text, sizeof text, "%s%02lld:%02lld", seconds < 0 ? "-" : "+", magnitude / 3600, magnitude / 60 % 60);
    return std::string(prefix) + text;
}

} // namespace quarn
