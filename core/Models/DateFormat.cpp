/*
 * Ties each date format to its pattern and, for three of them, to a sample text, all held in one
 * constant table. Going from a format to a text is an index into the table, while going back is a
 * search through one of its columns. The format lists at the end are built on first use and live
 * as long as the process. Two of them are handed out as mutable references, so a change made
 * through one call is seen by later calls.
 */
#include "core/Models/DateFormat.h"

#include <algorithm>
#include <array>

namespace quarn {

namespace {

struct DateFormatEntry {
    DateFormat format;
    std::string_view pattern;
    std::string_view displayValue;
};

// The rows follow the enumeration, because entryOf uses a format's number as its index. No two
// patterns are alike, so a pattern names one format. The three sample texts show the date alone,
// although their patterns go on to milliseconds.
constexpr std::array<DateFormatEntry, 28> entries{{
    {DateFormat::time12Hour, "hh:mm a", ""},
    {DateFormat::time24Hour, "HH:mm", ""},
    {DateFormat::timeWithSeconds12Hour, "hh:mm:ss a", ""},
    {DateFormat::timeWithSeconds24Hour, "HH:mm:ss", ""},
    {DateFormat::dateNumeric, "yyyy-MM-dd", ""},
    {DateFormat::dateSlash, "dd/MM/yyyy", ""},
    {DateFormat::dateDot, "dd.MM.yyyy", ""},
    {DateFormat::dateMediumDMY, "dd MMM yyyy", ""},
    {DateFormat::dateLong, "MMMM dd, yyyy", ""},
    {DateFormat::dateMedium, "MMM dd, yyyy", ""},
    {DateFormat::dateShort, "MM/dd/yyyy", ""},
    {DateFormat::dateWithWeekday, "EEEE, MMM d, yyyy", ""},
    {DateFormat::dateDayMonthYearDash, "dd-MMM-yyyy HH:mm:ss.SSS", "01-Jan-2000"},
    {DateFormat::dateMonthDayYearDash, "MMM-dd-yyyy HH:mm:ss.SSS", "Jan-01-2000"},
    {DateFormat::dateYearMonthDayDash, "yyyy-MMM-dd HH:mm:ss.SSS", "2000-Jan-01"},
    {DateFormat::iso8601Full, "yyyy-MM-dd'T'HH:mm:ssZ", ""},
    {DateFormat::iso8601WithoutZone, "yyyy-MM-dd'T'HH:mm:ss", ""},
    {DateFormat::dateTime12Hour, "yyyy-MM-dd hh:mm a", ""},
    {DateFormat::dateTime24Hour, "yyyy-MM-dd HH:mm", ""},
    {DateFormat::dateTimeWithSeconds, "yyyy-MM-dd HH:mm:ss", ""},
    {DateFormat::fullDateTimeLong, "EEEE, MMM d, yyyy h:mm a", ""},
    {DateFormat::dateTimeWithMilliseconds, "yyyy-MM-dd HH:mm:ss.SSS", ""},
    {DateFormat::iso8601WithMillis, "yyyy-MM-dd'T'HH:mm:ss.SSSZ", ""},
    {DateFormat::iso8601WithMillisNoZone, "yyyy-MM-dd'T'HH:mm:ss.SSS", ""},
    {DateFormat::iso8601RFC3339, "yyyy-MM-dd HH:mm:ssZ", ""},
    {DateFormat::forensicLog, "MM-dd-yy,HH:mm:ss.SSS", ""},
    {DateFormat::utcZulu, "yyyy-MM-dd'T'HH:mm:ss.SSSX", ""},
    {DateFormat::fileTimestamp, "yyyy-MM-dd'T'HH-mm-ss", ""},
}};

// Checks at compile time that row n holds format number n, for example dateNumeric in row 4. The
// loop covers the rows and not the enumerators, so a format appended to the enumeration needs its
// row and a larger array size added by hand.
static_assert([] {
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (static_cast<std::size_t>(entries[index].format) != index)
            return false;
    }
    return true;
}(), "the table is indexed by the enumeration");

// The index is not checked, so the format has to be a declared enumerator.
const DateFormatEntry& entryOf(DateFormat format)
{
    return entries[static_cast<std::size_t>(format)];
}

// The field is a pointer to a member, which lets one search serve both text columns. The
// comparison is exact and the first matching row wins.
template <typename Field>
std::optional<DateFormat> findFormat(std::string_view text, Field field)
{
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const DateFormatEntry& entry) { return entry.*field == text; });
    if (found == entries.end())
        return std::nullopt;
    return found->format;
}

} // namespace

std::string_view rawValue(DateFormat format)
{
    return entryOf(format).pattern;
}

std::optional<DateFormat> dateFormatFromRawValue(std::string_view pattern)
{
    return findFormat(pattern, &DateFormatEntry::pattern);
}

std::string_view displayValue(DateFormat format)
{
    return entryOf(format).displayValue;
}

// Without the test for empty text, the search would stop at the first row and give time12Hour.
std::optional<DateFormat> dateFormatFromDisplayValue(std::string_view text)
{
    // Every format without a sample text has the empty one, which names none of them.
    if (text.empty())
        return std::nullopt;
    return findFormat(text, &DateFormatEntry::displayValue);
}

const std::vector<DateFormat>& allDateFormats()
{
    static const std::vector<DateFormat> all = [] {
        std::vector<DateFormat> formats;
        for (const auto& entry : entries)
            formats.push_back(entry.format);
        return formats;
    }();
    return all;
}

std::vector<DateFormat>& configrationFormats()
{
    static std::vector<DateFormat> formats{
        DateFormat::dateDayMonthYearDash,
        DateFormat::dateMonthDayYearDash,
        DateFormat::dateYearMonthDayDash,
    };
    return formats;
}

const std::vector<DateFormat>& defaultParsingFormats()
{
    // The order decides how ambiguous texts are read: 03/04/2020 fits both slash patterns, and
    // dateShort, with the month first, stands before dateSlash.
    static const std::vector<DateFormat> formats{
        DateFormat::dateTimeWithMilliseconds,
        DateFormat::iso8601RFC3339,
        DateFormat::dateNumeric,
        DateFormat::dateTimeWithSeconds,
        DateFormat::dateShort,
        DateFormat::dateSlash,
        DateFormat::iso8601WithoutZone,
        DateFormat::iso8601WithMillisNoZone,
        DateFormat::iso8601Full,
        DateFormat::forensicLog,
        DateFormat::utcZulu,
    };
    return formats;
}

std::vector<DateFormat>& parsingFormats()
{
    // This is a copy, so changing the list leaves the defaults intact and they can be assigned
    // back.
    static std::vector<DateFormat> formats = defaultParsingFormats();
    return formats;
}

} // namespace quarn
