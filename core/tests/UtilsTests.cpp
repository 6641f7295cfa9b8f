/*
 * Checks size texts, date parsing, date range rules, label clean-up and JSON loading, largely by
 * running tables of inputs through one Utils function at a time. Date parsing depends on two
 * pieces of shared state, the system time zone and the list behind parsingFormats(). Tests that
 * compare parsed dates therefore set the zone through a scoped object, and the test that changes
 * the list puts it back.
 */
#include "core/Utils/Utils.h"

#include "core/Extensions/DateExtensions.h"
#include "core/Models/TimeZone.h"
#include "core/tests/DateTestSupport.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace quarn;
using quarn::test::utcDate;
using Style = Utils::CountStyle;

namespace {

TEST(UtilsFormatSize, FollowsTheByteCountRules)
{
    struct Case {
        std::int64_t size;
        Style style;
        const char* text;
    };
    // The file and decimal styles step by 1000, memory and binary by 1024, so 1000 is 1 KB as a
    // file but 1,000 bytes as memory. KB is rounded to a whole number (1500 gives 2 KB), while MB
    // and GB can show decimals without trailing zeros, as in 1.2 GB. 999,999 would round to 1000
    // KB and so moves up to 1 MB. Negative sizes read as zero.
    const Case cases[] = {
        {0, Style::file, "0 bytes"},        {-5, Style::memory, "0 bytes"},       {-5, Style::binary, "0 bytes"},
        {0, Style::decimal, "0 bytes"},     {1, Style::file, "1 byte"},           {999, Style::file, "999 bytes"},
        {1000, Style::file, "1 KB"},        {1000, Style::memory, "1,000 bytes"}, {1023, Style::binary, "1,023 bytes"},
        {1024, Style::memory, "1 KB"},      {1500, Style::file, "2 KB"},          {1'500'000, Style::file, "1.5 MB"},
        {2'000'000, Style::decimal, "2 MB"}, {999'999, Style::file, "1 MB"},      {1'234'567'890, Style::file, "1.23 GB"},
        {1'200'000'000, Style::file, "1.2 GB"}, {1'073'741'824, Style::memory, "1 GB"},
        {5'000'000'000'000, Style::file, "5 TB"}, {std::numeric_limits<std::int64_t>::max(), Style::file, "9.22 EB"},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(Utils::formatSize(testCase.size, testCase.style), testCase.text) << testCase.size;
}

TEST(UtilsParseFileSize, ReadsNumbersWithUnitsOf1024)
{
    // 12.5 MB is 12.5 times 1,048,576, or 13,107,200. Text made with Style::file therefore need
    // not read back as the same count: 1000 is written as 1 KB and read as 1024. 99999 PB is about
    // 1.1e20, beyond the signed 64-bit limit near 9.2e18, and gives no value instead of a wrapped
    // one.
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"12.5 MB", 13'107'200}, {"2 kb", 2048},       {"10B", 10},           {"10 b", 10},
        {"1 byte", 1},           {"7 bytes", 7},       {"  3 GB \n", 3'221'225'472}, {"1 TB", 1'099'511'627'776},
        {"1 PB", 1'125'899'906'842'624}, {"0.5 KB", 512}, {"1.5 B", std::nullopt}, {"1 KiB", std::nullopt},
        {"1,024 KB", std::nullopt}, {"-1 KB", std::nullopt}, {"KB", std::nullopt}, {"", std::nullopt},
        {"99999 PB", std::nullopt},
    };
    for (const auto& [text, bytes] : cases)
        EXPECT_EQ(Utils::parseFileSize(text), bytes) << text;
}

TEST(UtilsParseDate, TriesTheFormatsInOrderAndNeedsTheWholeText)
{
    test::ScopedSystemTimeZone zone("America/New_York");
    struct Case {
        const char* text;
        const char* pattern;
        Date date;
    };
    // New York is 5 hours behind UTC on the January and March dates and 4 hours behind on 31 May,
    // so 10:15:30 becomes 15:15:30 and that May day starts at 04:00. A text with its own offset
    // ignores the zone: +0100 gives 09:15:30. 03/05/2024 fits both slash patterns and goes to the
    // month-first one, which is tried earlier; 31 cannot be a month, so 31/05/2024 falls through
    // to day-first.
    const Case cases[] = {
        {"2024-03-05 10:15:30.250", "yyyy-MM-dd HH:mm:ss.SSS", utcDate(2024, 3, 5, 15, 15, 30, 250)},
        {"2024-03-05 10:15:30", "yyyy-MM-dd HH:mm:ss", utcDate(2024, 3, 5, 15, 15, 30)},
        {"2024-03-05 10:15:30+0100", "yyyy-MM-dd HH:mm:ssZ", utcDate(2024, 3, 5, 9, 15, 30)},
        {"2024-03-05", "yyyy-MM-dd", utcDate(2024, 3, 5, 5)},
        {"03/05/2024", "MM/dd/yyyy", utcDate(2024, 3, 5, 5)},
        {"31/05/2024", "dd/MM/yyyy", utcDate(2024, 5, 31, 4)},
        {"2024-03-05T10:15:30", "yyyy-MM-dd'T'HH:mm:ss", utcDate(2024, 3, 5, 15, 15, 30)},
        {"2024-03-05T10:15:30.250", "yyyy-MM-dd'T'HH:mm:ss.SSS", utcDate(2024, 3, 5, 15, 15, 30, 250)},
        {"2024-03-05T10:15:30Z", "yyyy-MM-dd'T'HH:mm:ssZ", utcDate(2024, 3, 5, 10, 15, 30)},
        {"01-31-24,10:15:30.250", "MM-dd-yy,HH:mm:ss.SSS", utcDate(2024, 1, 31, 15, 15, 30, 250)},
        {"2024-03-05T10:15:30.250Z", "yyyy-MM-dd'T'HH:mm:ss.SSSX", utcDate(2024, 3, 5, 10, 15, 30, 250)},
    };
    for (const auto& testCase : cases) {
        // Comparing the pattern as well as the date would expose yyyy-MM-dd matching just the
        // start of a longer text.
        EXPECT_EQ(Utils::findDateFormat(testCase.text), testCase.pattern) << testCase.text;
        EXPECT_EQ(Utils::parseDate(testCase.text), testCase.date) << testCase.text;
    }
    EXPECT_EQ(Utils::parseDate(""), std::nullopt);
    EXPECT_EQ(Utils::findDateFormat("5 March"), std::nullopt);
}

TEST(UtilsParseDate, ReadsInTheZoneOfTheMomentAfterEarlierParses)
{
    std::optional<Date> inNewYork;
    {
        test::ScopedSystemTimeZone zone("America/New_York");
        inNewYork = Utils::parseDate("2024-03-05 10:15:30");
    }
    test::ScopedSystemTimeZone zone("Asia/Kolkata");
    EXPECT_EQ(inNewYork, utcDate(2024, 3, 5, 15, 15, 30));
    // Kolkata is 5 hours 30 minutes ahead of UTC, so 10:15:30 becomes 04:45:30; a zone remembered
    // from the first parse would give 15:15:30 again.
    EXPECT_EQ(Utils::parseDate("2024-03-05 10:15:30"), utcDate(2024, 3, 5, 4, 45, 30));
    EXPECT_EQ(Utils::parseDate("2024-03-05 10:15:30", *TimeZone::withIdentifier("America/New_York")), inNewYork)
        << "a zone given is used instead of the system's";
}

TEST(UtilsParseDate, GivesTheSameDatesOnManyThreadsAtOnce)
{
    test::ScopedSystemTimeZone zone("Europe/Berlin");
    const std::vector<std::string> texts{"2024-03-05 10:15:30.250", "03/05/2024", "31/05/2024",
                                         "2024-03-05T10:15:30Z", "01-31-24,10:15:30.250", "no date", "12.5 MB"};
    // Worked out on one thread before the others start. The workers then just read both vectors,
    // and the counter they all write to is atomic.
    std::vector<std::optional<Date>> expected;
    for (const auto& text : texts)
        expected.push_back(Utils::parseDate(text));

    std::atomic<int> mismatches = 0;
    {
        // Leaving this block destroys the vector and joins each jthread, so the count is final
        // when it is checked and no thread outlives the locals it holds by reference.
        std::vector<std::jthread> threads;
        for (int thread = 0; thread < 4; ++thread) {
            threads.emplace_back([&] {
                for (int round = 0; round < 200; ++round)
                    for (std::size_t i = 0; i < texts.size(); ++i)
                        mismatches += Utils::parseDate(texts[i]) != expected[i];
            });
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(UtilsParseDate, FollowsAnAssignedFormatList)
{
    // This is a copy, since parsingFormats() hands out the list itself. It is put back before the
    // check so that later tests get the usual order, under which this text reads as MM/dd/yyyy.
    const auto saved = parsingFormats();
    parsingFormats() = {DateFormat::dateSlash};
    const auto pattern = Utils::findDateFormat("03/05/2024");
    parsingFormats() = saved;

    EXPECT_EQ(pattern, "dd/MM/yyyy");
}

TEST(UtilsValidateDates, ChecksOrderAndFuture)
{
    const Date now = utcDate(2024, 6, 1, 12);
    const Date earlier = utcDate(2024, 5, 1);
    const Date tomorrow = utcDate(2024, 6, 2);
    EXPECT_EQ(Utils::validateDates(earlier, earlier, now), "Start date must be earlier than end date.");
    // The order is judged before the future: this start also lies after now, yet the order message
    // wins.
    EXPECT_EQ(Utils::validateDates(tomorrow, earlier, now), "Start date must be earlier than end date.");
    EXPECT_EQ(Utils::validateDates(earlier, tomorrow, now), "End date cannot be in the future.");
    // An end equal to now is accepted, whereas a start equal to the end is not.
    EXPECT_EQ(Utils::validateDates(earlier, now, now), std::nullopt);
    EXPECT_EQ(Utils::validateDates(tomorrow, std::nullopt, now), "Start date cannot be in the future.");
    EXPECT_EQ(Utils::validateDates(std::nullopt, tomorrow, now), "End date cannot be in the future.");
    EXPECT_EQ(Utils::validateDates(std::nullopt, std::nullopt, now), std::nullopt);
}

TEST(UtilsNormalizeZeroFileSizeLabel, WritesZeroAsADigit)
{
    // 10 KB is left alone although it ends in 0 KB, because the zero must be the whole number.
    // Zero with no unit after it stays a word.
    const std::pair<const char*, const char*> cases[] = {
        {"Zero KB", "0 KB"}, {"0    bytes", "0 bytes"}, {"ZERO bytes", "0 bytes"}, {" 0 ", "0"},
        {"Zero", "Zero"},    {"10 KB", "10 KB"},        {"  2 MB\n", "2 MB"},
    };
    for (const auto& [label, normalized] : cases)
        EXPECT_EQ(Utils::normalizeZeroFileSizeLabel(label), normalized) << label;
}

struct Sample {
    std::string name;
    int count = 0;
};
// This must stand in the namespace of Sample, where nlohmann finds the conversions by
// argument-dependent lookup. Both members are required when decoding.
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(Sample, name, count)

TEST(UtilsLoadJSON, DecodesOrThrows)
{
    quarn::testing::TemporaryDirectory folder;
    std::ofstream(folder / "good.json") << R"({"name": "a", "count": 3})";
    std::ofstream(folder / "bad.json") << R"({"name": 3})";

    const auto sample = Utils::loadJSON<Sample>(folder / "good.json");
    EXPECT_EQ(sample.name, "a");
    EXPECT_EQ(sample.count, 3);
    EXPECT_THROW(Utils::loadJSON<Sample>(folder / "bad.json"), nlohmann::json::exception);
    // A missing file throws a different type from bad content, so a caller can tell the two apart.
    EXPECT_THROW(Utils::loadJSON<Sample>(folder / "missing.json"), std::filesystem::filesystem_error);
}

} // namespace
