// The date and size readers against the readers they replaced: ICU's parser
// trying each parsing format in turn, and one regular expression per size unit.
// Each reads a long column in a blink; they must still read every text alike.

#include "core/Utils/Utils.h"

#include "core/Extensions/StringExtensions.h"
#include "core/Models/DateFormat.h"
#include "core/Models/TimeZone.h"
#include "core/Utils/DateTextReader.h"
#include "core/Utils/IcuSupport.h"
#include "core/tests/DateTestSupport.h"
#include "core/tests/ReferenceTextReaders.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace quarn;
using quarn::test::referenceDate;
using quarn::test::referenceSize;

namespace {

void expectSameDate(std::string_view text, const TimeZone& zone)
{
    const auto expected = referenceDate(text, zone);
    EXPECT_EQ(Utils::parseDate(text, zone), expected ? std::optional(expected->second) : std::nullopt)
        << "\"" << text << "\" in " << zone.identifier();
    if (zone.identifier() == TimeZone::current().identifier()) {
        EXPECT_EQ(Utils::findDateFormat(text),
                  expected ? std::optional(std::string(rawValue(expected->first))) : std::nullopt)
            << "\"" << text << "\" in " << zone.identifier();
    }
}

std::string printed(const char* pattern, int a, int b, int c, int d = 0, int e = 0, int f = 0, int g = 0)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, a, b, c, d, e, f, g);
    return text;
}

// Each shape of the default formats with the fields given, out of range or not.
std::vector<std::string> everyShape(int year, int month, int day, int hour, int minute, int second, int millisecond)
{
    return {
        printed("%04d-%02d-%02d %02d:%02d:%02d.%03d", year, month, day, hour, minute, second, millisecond),
        printed("%04d-%02d-%02d %02d:%02d:%02d+0130", year, month, day, hour, minute, second),
        printed("%04d-%02d-%02d", year, month, day),
        printed("%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second),
        printed("%02d/%02d/%04d", month, day, year),
        printed("%02d/%02d/%04d", day, month, year),
        printed("%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour, minute, second),
        printed("%04d-%02d-%02dT%02d:%02d:%02d.%03d", year, month, day, hour, minute, second, millisecond),
        printed("%04d-%02d-%02dT%02d:%02d:%02d-0800", year, month, day, hour, minute, second),
        printed("%04d-%02d-%02dT%02d:%02d:%02dZ", year, month, day, hour, minute, second),
        printed("%02d-%02d-%02d,%02d:%02d:%02d.%03d", month, day, year % 100, hour, minute, second, millisecond),
        printed("%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", year, month, day, hour, minute, second, millisecond),
        printed("%04d-%02d-%02dT%02d:%02d:%02d.%03d+0545", year, month, day, hour, minute, second, millisecond),
    };
}

// Zones with daylight saving at 2:00, at midnight (São Paulo until 2019),
// by half an hour (Lord Howe), and one without.
constexpr std::array<const char*, 5> zones{"America/New_York", "Europe/Berlin", "America/Sao_Paulo",
                                           "Australia/Lord_Howe", "Asia/Kolkata"};

TEST(DateReading, ReadsEveryTextAsICUReadsItWithTheParsingFormats)
{
    std::vector<std::string> texts{
        // Blanks and near misses of the shapes.
        "", " ", "\t", " 2024-03-05", "2024-03-05 ", "2024-03-05\t", "\xC2\xA0" "2024-03-05", "2024-03-05  10:15:30",
        "2024-3-5", "24-03-05", "+2024-03-05", "-2024-03-05", "02024-03-05", "2024/03/05", "3/5/2024",
        "2024-03-05T10:15:30+01:00", "2024-03-05 10:15:30Z", "2024-03-05 10:15:30.250+0100",
        "2024-03-05T10:15:30.25Z", "2024-03-05T10:15:30.2500Z", "2024-03-05T10:15:30GMT", "2024-03-05T10:15:30+01",
        "2024-03-05T10:15:30+2400", "2024-03-05T10:15:30+0160", "2024-03-05T10:15:30z",
        "01-31-2024,10:15:30.250", "1-31-24,10:15:30.250",
        // Years before the Gregorian calendar, and at the ends of four digits.
        "0000-01-01", "0001-01-01", "1582-10-10", "1582-10-15", "1583-01-01", "9999-12-31 23:59:59.999",
        // 29 February.
        "2024-02-29", "2023-02-29", "1900-02-29", "2000-02-29", "02/29/2024", "29/02/2024", "02/29/2023",
        "02-29-24,12:00:00.000", "02-29-23,12:00:00.000",
        // Digits of other scripts, numbers without digits, texts of other kinds.
        "\xD9\xA2\xD9\xA0\xD9\xA2\xD9\xA4-\xD9\xA0\xD9\xA3-\xD9\xA0\xD9\xA5", "\xEF\xBC\x92\xEF\xBC\x90\xEF\xBC\x92\xEF\xBC\x94-03-05",
        "INF-INF-2024", "NaN/NaN/2024", "INF/05/2024", "Item 4", "12 KB", "1e3", "2024", "10:15", "file_2024_03_05.txt",
    };
    // Out-of-range fields, each in every shape.
    for (const auto& fields : std::vector<std::array<int, 7>>{{2024, 0, 5, 10, 15, 30, 0},
                                                              {2024, 13, 5, 10, 15, 30, 0},
                                                              {2024, 3, 0, 10, 15, 30, 0},
                                                              {2024, 3, 32, 10, 15, 30, 0},
                                                              {2024, 4, 31, 10, 15, 30, 0},
                                                              {2024, 3, 5, 24, 15, 30, 0},
                                                              {2024, 3, 5, 10, 60, 30, 0},
                                                              {2024, 3, 5, 10, 15, 60, 0},
                                                              {2024, 12, 31, 23, 59, 59, 999},
                                                              {2024, 1, 1, 0, 0, 0, 0}})
        for (auto& text : everyShape(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6]))
            texts.push_back(std::move(text));
    // Every two-digit year, the one ICU places by the rest of the date among them.
    for (int year = 0; year < 100; ++year) {
        texts.push_back(printed("01-01-%02d,00:00:00.000", year, 0, 0));
        texts.push_back(printed("12-31-%02d,23:59:59.999", year, 0, 0));
    }
    // Daylight-saving gaps and repeats of the zones above: the days of their
    // changes, every half hour, in every shape.
    for (const auto& day : std::vector<std::array<int, 3>>{{2024, 3, 10}, {2024, 11, 3}, {2024, 3, 31}, {2024, 10, 27},
                                                           {2018, 11, 4}, {2019, 2, 16}, {2024, 4, 7}, {2024, 10, 6}})
        for (int minutes = 0; minutes < 24 * 60; minutes += 30)
            for (auto& text : everyShape(day[0], day[1], day[2], minutes / 60, minutes % 60, 15, 500))
                texts.push_back(std::move(text));
    // And random fields, in and out of range.
    std::mt19937 random(20240305);
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int i = 0; i < 150; ++i)
        for (auto& text : everyShape(pick(1570, 2100), pick(0, 13), pick(0, 32), pick(0, 24), pick(0, 60),
                                     pick(0, 60), pick(0, 999)))
            texts.push_back(std::move(text));

    for (const char* identifier : zones) {
        test::ScopedSystemTimeZone system(identifier);
        const TimeZone zone = TimeZone::current();
        ASSERT_EQ(zone.identifier(), identifier);
        for (const auto& text : texts)
            expectSameDate(text, zone);
    }
}

TEST(DateReading, ReadsThePlainShapesWithoutICU)
{
    // Days without a change of offset: every plain shape is read at once.
    const TimeZone zone = *TimeZone::withIdentifier("Europe/Berlin");
    for (const auto& text : everyShape(2024, 2, 29, 23, 59, 59, 999)) {
        if (text == "29/02/2024")
            continue; // read as "MM/dd/yyyy" first, which fails: ICU's to read as "dd/MM/yyyy"
        const auto reading = date_text::readDefaultFormats(text, zone);
        EXPECT_EQ(reading.outcome, date_text::QuickReading::Outcome::date) << text;
        const auto expected = referenceDate(text, zone);
        ASSERT_TRUE(expected) << text;
        EXPECT_EQ(reading.format, expected->first) << text;
        EXPECT_EQ(reading.date, expected->second) << text;
    }
    for (const char* text : {"Item 4", "", "12 KB", "no date"})
        EXPECT_EQ(date_text::readDefaultFormats(text, zone).outcome, date_text::QuickReading::Outcome::notADate)
            << text;
}

TEST(DateReading, AnAssignedFormatListIsReadByICU)
{
    const TimeZone zone = TimeZone::utc();
    const auto saved = parsingFormats();
    parsingFormats() = {DateFormat::dateSlash, DateFormat::dateMediumDMY, DateFormat::dateTimeWithSeconds};
    for (const char* text : {"03/05/2024", "05 Mar 2024", "2024-03-05 10:15:30", "2024-03-05", "Item 4"})
        expectSameDate(text, zone);
    EXPECT_EQ(Utils::parseDate("03/05/2024", zone), test::utcDate(2024, 5, 3));
    parsingFormats() = saved;
}

TEST(SizeReading, ReadsEveryTextAsTheUnitPatternsDid)
{
    std::vector<std::string> texts{
        "", " ", "KB", "B", "12", "12 ", "12.5", ".5 KB", "1. KB", "1..5 KB", "1.5.5 KB", "-1 KB", "+1 KB", "1e3 KB",
        "1,024 KB", "0x10 KB", "1 KiB", "1 K", "1 kbytes", "1 KBs", "1 B B", "12 KB extra", "KB 12",
        "\xD9\xA1 KB", "\xEF\xBC\x91 KB", "1\xC2\xA0KB",
        // Blanks around and between.
        "  3 GB \n", "\t7 bytes", "7 bytes\r", "\xC2\xA0" "5 MB", "5 MB\xE3\x80\x80", "5    MB", "5\tMB", "5\nMB", "5MB",
        // Fractions, for every unit but "B".
        "1.5 B", "1.5 b", "1.5 byte", "0.5 KB", "12.25 MB", "0.001 GB", "2.75 TB", "0.1 PB", "000012.500 KB",
        // At the end of 64 bits.
        "8191 PB", "8192 PB", "8388607 TB", "8388608 TB", "9223372036854775807 B", "9223372036854775808 bytes",
        "99999999999999999999999 KB",
    };
    // Every unit in every case.
    for (const char* unit : {"b", "B", "byte", "Byte", "BYTE", "bytes", "Bytes", "bYtEs", "kb", "Kb", "kB", "KB", "mb",
                             "Mb", "mB", "MB", "gb", "Gb", "gB", "GB", "tb", "Tb", "tB", "TB", "pb", "Pb", "pB", "PB"}) {
        texts.push_back(std::string("42 ") + unit);
        texts.push_back(std::string("42") + unit);
        texts.push_back(std::string("4.2 ") + unit);
    }
    for (const auto& text : texts)
        EXPECT_EQ(Utils::parseFileSize(text), referenceSize(text)) << "\"" << text << "\"";
}

} // namespace
