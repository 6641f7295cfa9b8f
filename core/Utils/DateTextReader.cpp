#include "core/Utils/DateTextReader.h"

#include "core/Models/TimeZone.h"
#include "core/Utils/IcuSupport.h"

#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include <unicode/basictz.h>
#include <unicode/calendar.h>
#include <unicode/tztrans.h>

namespace quarn::date_text {

namespace {

using Outcome = QuickReading::Outcome;

constexpr std::int64_t millisecondsPerDay = 86'400'000;
// ICU's calendar switches from Julian to Gregorian in October 1582.
constexpr int firstGregorianYear = 1583;

bool isDigit(char ch) { return ch >= '0' && ch <= '9'; }

// The digits at [at, at + count) as a number; none when one is not a digit.
std::optional<int> digitsAt(std::string_view text, std::size_t at, std::size_t count)
{
    if (at + count > text.size())
        return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!isDigit(text[i]))
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

bool charAt(std::string_view text, std::size_t at, char ch) { return at < text.size() && text[at] == ch; }

// Days from 1970-01-01 to the day, proleptic Gregorian.
std::int64_t daysFromCivil(int year, int month, int day)
{
    return std::chrono::sys_days{std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)}
                                 / std::chrono::day{static_cast<unsigned>(day)}}
        .time_since_epoch()
        .count();
}

struct Fields {
    Fields(int year, int month, int day) : year(year), month(month), day(day) {}

    int year, month, day;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    std::optional<int> offsetMinutes; // written in the text

    bool valid() const
    {
        if (year < firstGregorianYear || month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59)
            return false;
        const std::chrono::year_month_day date{std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)}
                                               / std::chrono::day{static_cast<unsigned>(day)}};
        return date.ok();
    }
};

// "Z", or "+HHMM" and "-HHMM": the zone designators both zone letters of the
// default formats read.
std::optional<int> zoneOffsetMinutes(std::string_view text)
{
    if (text == "Z")
        return 0;
    if (text.size() != 5 || (text[0] != '+' && text[0] != '-'))
        return std::nullopt;
    const auto hours = digitsAt(text, 1, 2);
    const auto minutes = digitsAt(text, 3, 2);
    if (!hours || !minutes || *hours > 23 || *minutes > 59)
        return std::nullopt;
    const int offset = *hours * 60 + *minutes;
    return text[0] == '-' ? -offset : offset;
}

// What this thread knows of a zone: its offset on the days read so far, and the
// century in which ICU places two-digit years.
class ZoneDays {
public:
    static ZoneDays& of(const TimeZone& zone)
    {
        thread_local ZoneDays days;
        if (days.identifier_ != zone.identifier() || !days.zone_)
            days.reset(zone);
        return days;
    }

    // The zone's offset throughout the local day, or none when it changes on or
    // near that day (the text then goes to ICU, which knows its gaps and repeats).
    std::optional<std::int32_t> steadyOffset(std::int64_t localDay)
    {
        if (const auto known = offsets_.find(localDay); known != offsets_.end())
            return known->second == changing ? std::nullopt : std::optional(known->second);
        if (offsets_.size() > 100'000)
            offsets_.clear();
        const std::int32_t offset = computeSteadyOffset(localDay);
        offsets_.emplace(localDay, offset);
        return offset == changing ? std::nullopt : std::optional(offset);
    }

    // ICU places a two-digit year in the hundred years from 80 years ago.
    int twoDigitYearStart() const { return twoDigitYearStart_; }

private:
    static constexpr std::int32_t changing = std::numeric_limits<std::int32_t>::min();

    void reset(const TimeZone& zone)
    {
        identifier_ = zone.identifier();
        offsets_.clear();
        zone_ = icu_support::makeTimeZone(zone);
        transitions_ = dynamic_cast<const icu::BasicTimeZone*>(zone_.get());
        // The same start as the formatter's, which a date read through ICU would use.
        const auto& formatter = icu_support::threadDateFormatter(DateFormat::forensicLog, zone);
        UErrorCode status = U_ZERO_ERROR;
        const std::unique_ptr<icu::Calendar> calendar(formatter.getCalendar()->clone());
        calendar->setTime(formatter.get2DigitYearStart(status), status);
        twoDigitYearStart_ = calendar->get(UCAL_YEAR, status);
        if (U_FAILURE(status))
            twoDigitYearStart_ = -1; // every two-digit year then goes to ICU
    }

    std::int32_t computeSteadyOffset(std::int64_t localDay) const
    {
        if (!transitions_)
            return changing;
        // Offsets lie within a day, so every moment whose local time falls on the
        // day lies between the day before and the day after.
        const double dayStart = static_cast<double>(localDay * millisecondsPerDay);
        icu::TimeZoneTransition transition;
        if (transitions_->getNextTransition(dayStart - millisecondsPerDay, false, transition)
            && transition.getTime() <= dayStart + 2 * millisecondsPerDay)
            return changing;
        std::int32_t raw = 0;
        std::int32_t daylight = 0;
        UErrorCode status = U_ZERO_ERROR;
        zone_->getOffset(dayStart, false, raw, daylight, status);
        return U_FAILURE(status) ? changing : raw + daylight;
    }

    std::string identifier_;
    std::unique_ptr<icu::TimeZone> zone_;
    const icu::BasicTimeZone* transitions_ = nullptr; // the zone's own, when it lists its changes
    std::unordered_map<std::int64_t, std::int32_t> offsets_;
    int twoDigitYearStart_ = -1;
};

// The date the fields stand for, in the text's zone or else in `zone`.
std::optional<Date> dateOf(const Fields& fields, const TimeZone& zone)
{
    const std::int64_t day = daysFromCivil(fields.year, fields.month, fields.day);
    const std::int64_t local = day * millisecondsPerDay + fields.hour * 3'600'000LL + fields.minute * 60'000LL
        + fields.second * 1'000LL + fields.millisecond;
    std::int64_t offset = 0;
    if (fields.offsetMinutes) {
        offset = *fields.offsetMinutes * 60'000LL;
    } else {
        const auto steady = ZoneDays::of(zone).steadyOffset(day);
        if (!steady)
            return std::nullopt;
        offset = *steady;
    }
    // As ICU's dates are read: beyond a Date's range the earliest or latest one.
    return icu_support::fromUDate(static_cast<UDate>(local - offset));
}

struct Shape {
    DateFormat format;
    Fields fields;
};

// "yyyy-MM-dd", then " HH:mm:ss" or "'T'HH:mm:ss", then ".SSS", then a zone.
std::optional<Shape> readYearFirst(std::string_view text)
{
    const auto year = digitsAt(text, 0, 4);
    const auto month = digitsAt(text, 5, 2);
    const auto day = digitsAt(text, 8, 2);
    if (!year || !month || !day || !charAt(text, 4, '-') || !charAt(text, 7, '-'))
        return std::nullopt;
    Fields fields(*year, *month, *day);
    if (text.size() == 10)
        return Shape{DateFormat::dateNumeric, fields};
    const bool separatedByT = charAt(text, 10, 'T');
    const auto hour = digitsAt(text, 11, 2);
    const auto minute = digitsAt(text, 14, 2);
    const auto second = digitsAt(text, 17, 2);
    if (!(separatedByT || charAt(text, 10, ' ')) || !hour || !minute || !second || !charAt(text, 13, ':')
        || !charAt(text, 16, ':'))
        return std::nullopt;
    fields.hour = *hour;
    fields.minute = *minute;
    fields.second = *second;
    std::string_view rest = text.substr(19);
    if (rest.empty())
        return Shape{separatedByT ? DateFormat::iso8601WithoutZone : DateFormat::dateTimeWithSeconds, fields};
    if (rest.front() == '.') {
        const auto millisecond = digitsAt(rest, 1, 3);
        if (!millisecond)
            return std::nullopt;
        fields.millisecond = *millisecond;
        rest.remove_prefix(4);
        if (rest.empty())
            return Shape{separatedByT ? DateFormat::iso8601WithMillisNoZone : DateFormat::dateTimeWithMilliseconds,
                         fields};
        if (!separatedByT)
            return std::nullopt;
        fields.offsetMinutes = zoneOffsetMinutes(rest);
        return fields.offsetMinutes ? std::optional(Shape{DateFormat::utcZulu, fields}) : std::nullopt;
    }
    fields.offsetMinutes = zoneOffsetMinutes(rest);
    if (!fields.offsetMinutes)
        return std::nullopt;
    return Shape{separatedByT ? DateFormat::iso8601Full : DateFormat::iso8601RFC3339, fields};
}

// "MM/dd/yyyy" (read before "dd/MM/yyyy", which ICU alone then tries).
std::optional<Shape> readSlashed(std::string_view text)
{
    const auto month = digitsAt(text, 0, 2);
    const auto day = digitsAt(text, 3, 2);
    const auto year = digitsAt(text, 6, 4);
    if (text.size() != 10 || !month || !day || !year || text[2] != '/' || text[5] != '/')
        return std::nullopt;
    return Shape{DateFormat::dateShort, Fields(*year, *month, *day)};
}

// "MM-dd-yy,HH:mm:ss.SSS".
std::optional<Shape> readForensicLog(std::string_view text, const TimeZone& zone)
{
    const auto month = digitsAt(text, 0, 2);
    const auto day = digitsAt(text, 3, 2);
    const auto year = digitsAt(text, 6, 2);
    const auto hour = digitsAt(text, 9, 2);
    const auto minute = digitsAt(text, 12, 2);
    const auto second = digitsAt(text, 15, 2);
    const auto millisecond = digitsAt(text, 18, 3);
    if (text.size() != 21 || !month || !day || !year || !hour || !minute || !second || !millisecond
        || text[2] != '-' || text[5] != '-' || text[8] != ',' || text[11] != ':' || text[14] != ':' || text[17] != '.')
        return std::nullopt;
    // The year that ends in the start year's two digits falls in either century
    // by the rest of the date: ICU's to tell.
    const int start = ZoneDays::of(zone).twoDigitYearStart();
    if (start < 0 || *year == start % 100)
        return std::nullopt;
    const int fullYear = start / 100 * 100 + *year + (*year < start % 100 ? 100 : 0);
    Fields fields(fullYear, *month, *day);
    fields.hour = *hour;
    fields.minute = *minute;
    fields.second = *second;
    fields.millisecond = *millisecond;
    return Shape{DateFormat::forensicLog, fields};
}

} // namespace

QuickReading readDefaultFormats(std::string_view text, const TimeZone& zone)
{
    std::optional<Shape> shape;
    if (text.size() >= 10 && text[4] == '-')
        shape = readYearFirst(text);
    else if (text.size() == 10 && text[2] == '/')
        shape = readSlashed(text);
    else if (text.size() == 21 && text[2] == '-')
        shape = readForensicLog(text, zone);
    if (shape && shape->fields.valid()) {
        if (const auto date = dateOf(shape->fields, zone))
            return {Outcome::date, shape->format, *date};
        return {};
    }
    if (shape)
        return {}; // a field out of range: another format may still read it
    std::size_t digits = 0;
    for (const char ch : text) {
        if (static_cast<unsigned char>(ch) >= 0x80)
            return {};
        digits += isDigit(ch);
    }
    return digits < 3 ? QuickReading{Outcome::notADate} : QuickReading{};
}

} // namespace quarn::date_text
