/*
 * Checks the conversion of instants to text and back for each DateFormat, and the lookups and
 * lists built on the formats. A fixed table pairs every format with the text it gives for one
 * known instant and with the instant that text reads back as, since many patterns drop the
 * seconds, the milliseconds or the whole date. Each conversion names its time zone explicitly, so
 * the results don't hang on the zone of the machine. The remaining tests cover offsets, texts that
 * must be refused, and the order of the lists.
 */
#include "core/Extensions/DateExtensions.h"

#include "core/tests/DateTestSupport.h"

#include <gtest/gtest.h>

using namespace quarn;
using quarn::test::utcDate;

namespace {

// The afternoon hour makes 12-hour and 24-hour texts differ (02 against 14), and day 1 differs
// from month 5, so swapped fields show up in the text.
const Date knownInstant = utcDate(2024, 5, 1, 14, 3, 22, 517); // a Wednesday

struct PatternCase {
    DateFormat format;
    const char* text;     // knownInstant in UTC
    // Fields the pattern lacks fall back to their start: "14:03" reads as 14:03 on 1 January 1970,
    // and "2024-05-01" as midnight of that day.
    Date parsedBack;      // what the text reads back as, in UTC
};

// The rows stand in the order of allDateFormats(), which the test compares index by index, so a
// new format needs its row at the same position.
const PatternCase patternCases[] = {
    {DateFormat::time12Hour, "02:03 PM", utcDate(1970, 1, 1, 14, 3)},
    {DateFormat::time24Hour, "14:03", utcDate(1970, 1, 1, 14, 3)},
    {DateFormat::timeWithSeconds12Hour, "02:03:22 PM", utcDate(1970, 1, 1, 14, 3, 22)},
    {DateFormat::timeWithSeconds24Hour, "14:03:22", utcDate(1970, 1, 1, 14, 3, 22)},
    {DateFormat::dateNumeric, "2024-05-01", utcDate(2024, 5, 1)},
    {DateFormat::dateSlash, "01/05/2024", utcDate(2024, 5, 1)},
    {DateFormat::dateDot, "01.05.2024", utcDate(2024, 5, 1)},
    {DateFormat::dateMediumDMY, "01 May 2024", utcDate(2024, 5, 1)},
    {DateFormat::dateLong, "May 01, 2024", utcDate(2024, 5, 1)},
    {DateFormat::dateMedium, "May 01, 2024", utcDate(2024, 5, 1)},
    {DateFormat::dateShort, "05/01/2024", utcDate(2024, 5, 1)},
    {DateFormat::dateWithWeekday, "Wednesday, May 1, 2024", utcDate(2024, 5, 1)},
    {DateFormat::dateDayMonthYearDash, "01-May-2024 14:03:22.517", knownInstant},
    {DateFormat::dateMonthDayYearDash, "May-01-2024 14:03:22.517", knownInstant},
    {DateFormat::dateYearMonthDayDash, "2024-May-01 14:03:22.517", knownInstant},
    {DateFormat::iso8601Full, "2024-05-01T14:03:22+0000", utcDate(2024, 5, 1, 14, 3, 22)},
    {DateFormat::iso8601WithoutZone, "2024-05-01T14:03:22", utcDate(2024, 5, 1, 14, 3, 22)},
    {DateFormat::dateTime12Hour, "2024-05-01 02:03 PM", utcDate(2024, 5, 1, 14, 3)},
    {DateFormat::dateTime24Hour, "2024-05-01 14:03", utcDate(2024, 5, 1, 14, 3)},
    {DateFormat::dateTimeWithSeconds, "2024-05-01 14:03:22", utcDate(2024, 5, 1, 14, 3, 22)},
    {DateFormat::fullDateTimeLong, "Wednesday, May 1, 2024 2:03 PM", utcDate(2024, 5, 1, 14, 3)},
    {DateFormat::dateTimeWithMilliseconds, "2024-05-01 14:03:22.517", knownInstant},
    {DateFormat::iso8601WithMillis, "2024-05-01T14:03:22.517+0000", knownInstant},
    {DateFormat::iso8601WithMillisNoZone, "2024-05-01T14:03:22.517", knownInstant},
    {DateFormat::iso8601RFC3339, "2024-05-01 14:03:22+0000", utcDate(2024, 5, 1, 14, 3, 22)},
    {DateFormat::forensicLog, "05-01-24,14:03:22.517", knownInstant},
    {DateFormat::utcZulu, "2024-05-01T14:03:22.517Z", knownInstant},
    {DateFormat::fileTimestamp, "2024-05-01T14-03-22", utcDate(2024, 5, 1, 14, 3, 22)},
};

TEST(DateFormat, EveryPatternFormatsAndParsesAKnownInstant)
{
    // This must be an assertion that ends the test: the loop uses the same index for both lists
    // and would read past the end of a shorter allDateFormats().
    ASSERT_EQ(std::size(patternCases), allDateFormats().size());
    for (std::size_t index = 0; index < std::size(patternCases); ++index) {
        const auto& testCase = patternCases[index];
        SCOPED_TRACE(rawValue(testCase.format));
        EXPECT_EQ(testCase.format, allDateFormats()[index]);
        EXPECT_EQ(formatted(knownInstant, testCase.format, TimeZone::utc()), testCase.text);
        // A text that fails to parse gives nullopt, which equals no date, so a failed parse fails
        // here too.
        EXPECT_EQ(toDate(testCase.text, testCase.format, TimeZone::utc()), testCase.parsedBack);
    }
}

TEST(DateFormat, ZonedPatternsWriteAndReadTheOffset)
{
    // Kolkata is 5 hours 30 minutes ahead of UTC, so 14:03 becomes 19:33; the half hour shows that
    // the minutes of an offset are kept.
    const auto kolkata = *TimeZone::withIdentifier("Asia/Kolkata");
    struct Case {
        DateFormat format;
        const char* text;
    };
    // Outside UTC utcZulu writes the numeric offset instead of Z. The last row has no offset in
    // its text, so it reads back correctly only because parsing gets the same zone.
    const Case cases[] = {
        {DateFormat::iso8601WithMillis, "2024-05-01T19:33:22.517+0530"},
        {DateFormat::utcZulu, "2024-05-01T19:33:22.517+0530"},
        {DateFormat::dateTimeWithMilliseconds, "2024-05-01 19:33:22.517"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(rawValue(testCase.format));
        EXPECT_EQ(formatted(knownInstant, testCase.format, kolkata), testCase.text);
        EXPECT_EQ(toDate(testCase.text, testCase.format, kolkata), knownInstant);
    }
    // A text with its own offset reads the same in any zone.
    EXPECT_EQ(toDate("2024-05-01T19:33:22.517+0530", DateFormat::iso8601WithMillis, TimeZone::utc()), knownInstant);
}

TEST(DateFormat, ParsingNeedsTheWholeTextToFit)
{
    // In turn: text left over after the date, a missing time, a month above 12, a day February
    // lacks, nothing at all, and a word. None may be cut short or rolled over into a valid date.
    const std::pair<const char*, DateFormat> misfits[] = {
        {"2024-05-01 14:03:22", DateFormat::dateNumeric},
        {"2024-05-01", DateFormat::dateTimeWithSeconds},
        {"2024-13-01", DateFormat::dateNumeric},
        {"31/02/2024", DateFormat::dateSlash},
        {"", DateFormat::time24Hour},
        {"yesterday", DateFormat::dateLong},
    };
    for (const auto& [text, format] : misfits)
        EXPECT_EQ(toDate(text, format, TimeZone::utc()), std::nullopt) << text;
}

TEST(DateFormat, RawAndDisplayValuesNameTheirCases)
{
    // The raw value is the pattern itself and its letter case counts, as the refused "YYYY-mm-DD"
    // shows.
    EXPECT_EQ(dateFormatFromRawValue("yyyy-MM-dd"), DateFormat::dateNumeric);
    EXPECT_EQ(dateFormatFromRawValue("YYYY-mm-DD"), std::nullopt);
    EXPECT_EQ(dateFormatFromDisplayValue("01-Jan-2000"), DateFormat::dateDayMonthYearDash);
    EXPECT_EQ(dateFormatFromDisplayValue("Jan-01-2000"), DateFormat::dateMonthDayYearDash);
    EXPECT_EQ(dateFormatFromDisplayValue("2000-Jan-01"), DateFormat::dateYearMonthDayDash);
    EXPECT_EQ(displayValue(DateFormat::dateNumeric), "");
    // An empty display value names no format, although dateNumeric has exactly that display value.
    EXPECT_EQ(dateFormatFromDisplayValue(""), std::nullopt);
    // The round trip also proves the raw values distinct: if two formats shared one, one of them
    // would come back as the other.
    for (const auto format : allDateFormats())
        EXPECT_EQ(dateFormatFromRawValue(rawValue(format)), format);
    EXPECT_EQ(allDateFormats().front(), DateFormat::time12Hour);
    EXPECT_EQ(allDateFormats().back(), DateFormat::fileTimestamp);
}

TEST(DateFormat, ListsTheConfigurableAndParsingFormatsInOrder)
{
    EXPECT_EQ(configrationFormats(), (std::vector{DateFormat::dateDayMonthYearDash, DateFormat::dateMonthDayYearDash,
                                                  DateFormat::dateYearMonthDayDash}));
    // The order is part of the check. "05/01/2024" fits both dateShort (1 May) and dateSlash (5
    // January), so a caller that takes the first fit gets the month-first reading.
    EXPECT_EQ(parsingFormats(),
              (std::vector{DateFormat::dateTimeWithMilliseconds, DateFormat::iso8601RFC3339, DateFormat::dateNumeric,
                           DateFormat::dateTimeWithSeconds, DateFormat::dateShort, DateFormat::dateSlash,
                           DateFormat::iso8601WithoutZone, DateFormat::iso8601WithMillisNoZone,
                           DateFormat::iso8601Full, DateFormat::forensicLog, DateFormat::utcZulu}));
}

} // namespace
