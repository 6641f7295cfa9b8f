/*
 * Checks day boundaries, changes of zone, date texts and zone labels. A Date is a point in time,
 * so its day and clock reading depend on the zone passed in; the day functions also take the
 * current time, fixed here, and do not go past it. Where a result depends on the system zone, a
 * scoped override sets that zone for the test. The zone lookup is also run from several threads at
 * once, and the list of zone options is checked for order, form and identities.
 */
#include "core/Extensions/DateExtensions.h"
#include "core/Utils/TimeZoneUtil.h"

#include "core/tests/DateTestSupport.h"

#include <gtest/gtest.h>

#include <latch>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace quarn;
using quarn::test::utcDate;

namespace {

const TimeZone kolkata = *TimeZone::withIdentifier("Asia/Kolkata");
// Fixed so that results do not depend on when the tests run. It falls on 15 May both in UTC and in
// Kolkata, so "today" is the same date in either zone.
const Date now = utcDate(2024, 5, 15, 10, 30); // 16:00 in Kolkata

TEST(DateExtensions, StartOfDayIsNeverAfterToday)
{
    EXPECT_EQ(startOfDay(utcDate(2024, 5, 14, 12), TimeZone::utc(), now), utcDate(2024, 5, 14));
    // A date a week ahead is held to the start of today, midnight on the 15th, and not to the
    // current time of 10:30.
    EXPECT_EQ(startOfDay(utcDate(2024, 5, 22), TimeZone::utc(), now), utcDate(2024, 5, 15));
    // 20:00 UTC on the 14th is already the 15th in Kolkata, which began at 18:30 UTC.
    EXPECT_EQ(startOfDay(utcDate(2024, 5, 14, 20), kolkata, now), utcDate(2024, 5, 14, 18, 30));
}

TEST(DateExtensions, EndOfDayIsTheLastSecondOrNow)
{
    EXPECT_EQ(endOfDay(utcDate(2024, 5, 14, 12), TimeZone::utc(), now), utcDate(2024, 5, 14, 23, 59, 59));
    // Today's last second is still to come at 10:30, so the end of the day is the current time.
    EXPECT_EQ(endOfDay(utcDate(2024, 5, 15, 1), TimeZone::utc(), now), now);
    EXPECT_EQ(endOfDay(utcDate(2024, 6, 1), TimeZone::utc(), now), now);
    // New York's spring-forward day is 23 hours long.
    const auto newYork = *TimeZone::withIdentifier("America/New_York");
    // That day began at 05:00 UTC and ends at 04:00 UTC on the 11th, one second after the expected
    // result. Adding 24 hours to its start would give 04:59:59.
    EXPECT_EQ(endOfDay(utcDate(2024, 3, 10, 12), newYork, now), utcDate(2024, 3, 11, 3, 59, 59));
}

TEST(DateExtensions, ConvertKeepsTheClockReading)
{
    // Noon on a UTC clock becomes noon on a Kolkata clock, which is 06:30 UTC: the point in time
    // moves by the 5:30 between the zones.
    EXPECT_EQ(convert(utcDate(2024, 5, 1, 12), TimeZone::utc(), kolkata), utcDate(2024, 5, 1, 6, 30));
    EXPECT_EQ(convert(utcDate(2024, 5, 1, 6, 30), kolkata, TimeZone::utc()), utcDate(2024, 5, 1, 12));
    const Date precise = utcDate(2024, 5, 1, 12) + std::chrono::microseconds(1234);
    // The part below a millisecond must survive, even though the clock reading is taken apart and
    // put together again in the same zone.
    EXPECT_EQ(convert(precise, TimeZone::utc(), TimeZone::utc()), precise);
}

TEST(DateExtensions, ToDateStringReadsInTheZoneAndWritesInTheSystemZone)
{
    // The output is written in the system zone, so it is pinned to UTC: noon in Kolkata comes out
    // as 06:30.
    test::ScopedSystemTimeZone system("UTC");
    EXPECT_EQ(toDateString("2024-05-01 12:00:00", DateFormat::dateTimeWithSeconds, DateFormat::dateTimeWithSeconds,
                           kolkata),
              "2024-05-01 06:30:00");
    EXPECT_EQ(toDateString("2024-05-01 12:00", "yyyy-MM-dd HH:mm", "dd.MM.yyyy HH:mm", TimeZone::utc()),
              "01.05.2024 12:00");
    // Text that cannot be read comes back unchanged, so a caller cannot tell failure from the
    // result alone.
    EXPECT_EQ(toDateString("not a date", DateFormat::dateNumeric, DateFormat::dateShort, kolkata), "not a date");
}

TEST(DateExtensions, TheDistantPastIsFormattedAsYearOneAndEarlierDatesReadAsIt)
{
    const TimeZone utc = TimeZone::utc();
    EXPECT_EQ(formatted(distantPast, DateFormat::dateTimeWithMilliseconds, utc), "0001-01-01 00:00:00.000");
    EXPECT_EQ(toDate("0001-01-01", DateFormat::dateNumeric, utc), distantPast);
    // Before a Date's range (1677): the earliest Date, never an overflow.
    EXPECT_EQ(toDate("1500-06-30", DateFormat::dateNumeric, utc), distantPast);
    // Later than 1677, so within range and read exactly, not replaced by the earliest Date.
    EXPECT_EQ(toDate("1700-01-01", DateFormat::dateNumeric, utc), utcDate(1700, 1, 1));
}

// Threads asking at once, as the sort worker and the logger do, each get the
// zone the host is in: from the host's settings when TZ is unset, else TZ's.
// (ThreadSanitizer saw them detect it together, through ICU's one buffer.)
TEST(TimeZone, ManyThreadsAskingAtOnceEachGetTheHostZone)
{
    for (const char* identifier : {static_cast<const char*>(nullptr), "Asia/Kolkata"}) {
        SCOPED_TRACE(identifier ? identifier : "TZ unset");
        test::ScopedSystemTimeZone system(identifier);
        // With TZ unset the host's zone is not known beforehand, so one call made before the
        // threads start supplies the expected value.
        const std::string expected = TimeZone::current().identifier();
        if (identifier) {
            EXPECT_EQ(expected, identifier);
        }
        constexpr int threadCount = 8;
        constexpr int callsEach = 50;
        // Holds the threads until all eight have started, so that their first calls overlap.
        std::latch start(threadCount);
        std::vector<std::vector<std::string>> seen(threadCount);
        std::vector<std::thread> threads;
        for (int index = 0; index < threadCount; ++index) {
            // The index is captured by value because the loop goes on changing it. Each thread
            // appends only to its own list, and the outer vector already has its full size, so no
            // lock is needed.
            threads.emplace_back([&, index] {
                start.arrive_and_wait();
                for (int call = 0; call < callsEach; ++call)
                    seen[index].push_back(TimeZone::current().identifier());
            });
        }
        // Joining must come before the lists are read: it ends the writes and makes them visible
        // here.
        for (std::thread& thread : threads)
            thread.join();
        for (const auto& identifiers : seen)
            EXPECT_EQ(identifiers, std::vector<std::string>(callsEach, expected));
    }
}

TEST(TimeZoneUtil, LabelsOffsetsFromGMT)
{
    // A winter date, because St. John's is at -02:30 in summer. Its -03:30 also checks that a
    // negative offset with a half hour keeps its minutes right.
    const Date winter = utcDate(2024, 1, 15);
    const std::pair<const char*, const char*> cases[] = {
        {"Asia/Kolkata", "GMT+05:30"}, {"America/St_Johns", "GMT-03:30"}, {"UTC", "GMT+00:00"},
    };
    for (const auto& [identifier, label] : cases) {
        test::ScopedSystemTimeZone system(identifier);
        EXPECT_EQ(TimeZoneUtil::systemTimeZoneDisplay(winter), label) << identifier;
    }
}

TEST(TimeZoneUtil, OptionsAreSortedTitlesWithOffsetsAndFreshIdentities)
{
    const auto options = TimeZoneUtil::timeZoneOptions(utcDate(2024, 1, 15));
    ASSERT_GT(options.size(), 100u);
    EXPECT_TRUE(std::is_sorted(options.begin(), options.end(),
                               [](const auto& left, const auto& right) { return left.title < right.title; }));
    const std::regex title(R"([A-Za-z_/+\-0-9]+ \(GMT[+-]\d{2}:\d{2}\))");
    for (const auto& option : options)
        EXPECT_TRUE(std::regex_match(option.title, title)) << option.title;
    const auto kolkataOption = std::find_if(options.begin(), options.end(),
                                            [](const auto& option) { return option.title.starts_with("Asia/Kolkata"); });
    ASSERT_NE(kolkataOption, options.end());
    EXPECT_EQ(kolkataOption->title, "Asia/Kolkata (GMT+05:30)");
    const auto firstAsia = std::find_if(options.begin(), options.end(),
                                        [](const auto& option) { return option.title.starts_with("Asia/"); });
    // In sorted titles, those starting with "America/" come before the first "Asia/", so none may
    // follow it.
    EXPECT_TRUE(std::none_of(firstAsia, options.end(),
                             [](const auto& option) { return option.title.starts_with("America/"); }));
    // Identities are new on each call, so an option kept from an earlier list cannot be found by
    // its id in a later one.
    EXPECT_NE(TimeZoneUtil::timeZoneOptions().front().id, options.front().id);
}

} // namespace
