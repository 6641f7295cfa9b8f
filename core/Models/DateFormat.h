#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace quarn {

// The named date patterns in which the library formats and parses every date
// (ICU pattern letters, always with the "en_US_POSIX" locale).
enum class DateFormat {
    time12Hour,
    time24Hour,
    timeWithSeconds12Hour,
    timeWithSeconds24Hour,
    dateNumeric,
    dateSlash,
    dateDot,
    dateMediumDMY,
    dateLong,
    dateMedium,
    dateShort,
    dateWithWeekday,
    dateDayMonthYearDash,
    dateMonthDayYearDash,
    dateYearMonthDayDash,
    iso8601Full,
    iso8601WithoutZone,
    dateTime12Hour,
    dateTime24Hour,
    dateTimeWithSeconds,
    fullDateTimeLong,
    dateTimeWithMilliseconds,
    iso8601WithMillis,
    iso8601WithMillisNoZone,
    iso8601RFC3339,
    forensicLog,
    utcZulu,
    fileTimestamp,
};

// The pattern of a format.
std::string_view rawValue(DateFormat format);
// The format whose pattern is exactly `pattern`.
std::optional<DateFormat> dateFormatFromRawValue(std::string_view pattern);

// The sample text offered for the three configurable formats; empty for the others.
std::string_view displayValue(DateFormat format);
std::optional<DateFormat> dateFormatFromDisplayValue(std::string_view text);

// Every format, in declaration order.
const std::vector<DateFormat>& allDateFormats();

// The formats offered for the configuration's date-format setting. Process-wide
// and assignable; like the formats below, not synchronised between threads.
std::vector<DateFormat>& configrationFormats();
// The formats tried, in this order, when reading a date text.
std::vector<DateFormat>& parsingFormats();
// What parsingFormats() holds until it is assigned.
const std::vector<DateFormat>& defaultParsingFormats();

// Which end of its day a picked date stands for.
enum class DatePoint { dayStart, dayEnd };

} // namespace quarn
