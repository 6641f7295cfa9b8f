/*
 * Formats, parses and shifts dates through ICU. A Date becomes ICU's millisecond time, a calendar
 * or formatter set to one zone works on it, and the result is turned back into a Date. The day
 * limits build on each other: endOfDay starts from startOfDay, which already caps the day at
 * today. The text-to-text conversion parses in UTC and then uses convert to move the reading into
 * the wanted zone.
 */
#include "core/Extensions/DateExtensions.h"

#include "core/Utils/IcuSupport.h"

#include <unicode/gregocal.h>

#include <algorithm>

namespace quarn {

namespace {

// The calendar takes ownership of the zone, hence the release().
std::unique_ptr<icu::Calendar> makeCalendar(const TimeZone& zone, Date date)
{
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_unique<icu::GregorianCalendar>(icu_support::makeTimeZone(zone).release(), status);
    calendar->setTime(icu_support::toUDate(date), status);
    return calendar;
}

Date startOfDayOf(Date date, const TimeZone& zone)
{
    // Only the clock fields are reset, so the day stays the one that `zone` shows at `date`.
    const auto calendar = makeCalendar(zone, date);
    calendar->set(UCAL_HOUR_OF_DAY, 0);
    calendar->set(UCAL_MINUTE, 0);
    calendar->set(UCAL_SECOND, 0);
    calendar->set(UCAL_MILLISECOND, 0);
    UErrorCode status = U_ZERO_ERROR;
    const UDate start = calendar->getTime(status);
    return icu_support::fromUDate(start);
}

// Calendar arithmetic from `date`; none when the calendar cannot form the result.
std::optional<Date> adding(Date date, const TimeZone& zone, UCalendarDateFields field, int32_t amount)
{
    const auto calendar = makeCalendar(zone, date);
    UErrorCode status = U_ZERO_ERROR;
    // Steps in calendar fields, not fixed seconds, so one day may span 23 or 25 hours across a
    // clock change.
    calendar->add(field, amount, status);
    const UDate result = calendar->getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return icu_support::fromUDate(result);
}

} // namespace

std::string formatted(Date date, DateFormat format, const TimeZone& zone)
{
    const auto formatter = icu_support::makeDateFormatter(rawValue(format), zone);
    icu::UnicodeString text;
    formatter->format(icu_support::toUDate(date), text);
    return icu_support::toUtf8(text);
}

std::optional<Date> toDate(std::string_view text, DateFormat format, const TimeZone& zone)
{
    return icu_support::parseWhole(icu_support::threadDateFormatter(format, zone), text);
}

Date startOfDay(Date date, const TimeZone& zone, Date now)
{
    // Both starts are taken in the same zone; a future date therefore gives the start of today.
    return std::min(startOfDayOf(date, zone), startOfDayOf(now, zone));
}

std::optional<Date> endOfDay(Date date, const TimeZone& zone, Date now)
{
    const Date start = startOfDay(date, zone, now);
    const auto next = adding(start, zone, UCAL_DATE, 1);
    if (!next)
        return std::nullopt;
    // One second before the next midnight, so 23:59:59 on an ordinary day. For today or a future
    // date that lies ahead of `now`, and `now` is returned.
    const Date end = adding(*next, zone, UCAL_SECOND, -1).value_or(date);
    return std::min(end, now);
}

Date convert(Date date, const TimeZone& source, const TimeZone& target)
{
    const auto reading = makeCalendar(source, date);
    const auto moved = makeCalendar(target, date);
    UErrorCode status = U_ZERO_ERROR;
    // Drops the fields set from `date`, so the time is worked out only from those copied below.
    // For example, 08:00 UTC reads as 10:00 at UTC+2; with UTC as the target the result is 10:00
    // UTC.
    moved->clear();
    for (const auto field : {UCAL_ERA, UCAL_YEAR, UCAL_MONTH, UCAL_DATE, UCAL_HOUR_OF_DAY, UCAL_MINUTE, UCAL_SECOND,
                             UCAL_MILLISECOND})
        moved->set(field, reading->get(field, status));
    const UDate result = moved->getTime(status);
    // ICU works in whole milliseconds; carry the finer part over unchanged.
    const auto belowMillisecond = date - icu_support::fromUDate(icu_support::toUDate(date));
    return icu_support::fromUDate(result) + belowMillisecond;
}

std::string toDateString(std::string_view text, DateFormat source, DateFormat target, const TimeZone& zone)
{
    return toDateString(text, rawValue(source), rawValue(target), zone);
}

std::string toDateString(std::string_view text, std::string_view sourcePattern, std::string_view targetPattern,
                         const TimeZone& zone)
{
    const auto parser = icu_support::makeDateFormatter(sourcePattern, TimeZone::utc());
    const auto parsed = parser ? icu_support::parseWhole(*parser, text) : std::nullopt;
    const auto writer = icu_support::makeDateFormatter(targetPattern, TimeZone::current(), icu::Locale::getDefault());
    if (!parsed || !writer)
        return std::string(text);
    // A text "10:00" was parsed as 10:00 UTC; for a zone at UTC+2 this gives 08:00 UTC, the moment
    // its clock shows 10:00.
    const Date moved = convert(*parsed, TimeZone::utc(), zone);
    icu::UnicodeString result;
    writer->format(icu_support::toUDate(moved), result);
    return icu_support::toUtf8(result);
}

} // namespace quarn
