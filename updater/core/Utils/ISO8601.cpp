/*
 * Converts between system time and UTC text with whole seconds. Writing splits the time into a
 * calendar day and the time since midnight. Reading checks the shape, then the ranges, and only
 * then builds a time, so each step can rely on the one before.
 */
#include "updater/core/Utils/ISO8601.h"

#include <cstdio>

namespace quarn::updater {

using namespace std::chrono;

std::string iso8601String(system_clock::time_point time)
{
    // Rounds towards the past, so half a second before 1970 gives 1969-12-31T23:59:59Z.
    const auto seconds = floor<std::chrono::seconds>(time);
    const auto day = floor<days>(seconds);
    const year_month_day date{day};
    const hh_mm_ss clock{seconds - day};
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
        static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()));
    return buffer;
}

std::optional<sys_seconds> parseISO8601(std::string_view text)
{
    constexpr std::string_view shape = "dddd-dd-ddTdd:dd:ddZ";
    if (text.size() != shape.size())
        return std::nullopt;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool digitWanted = shape[i] == 'd';
        const bool isDigit = text[i] >= '0' && text[i] <= '9';
        if (digitWanted ? !isDigit : text[i] != shape[i])
            return std::nullopt;
    }
    // Needs no check of its own: the loop above let only digits stand at the positions read here.
    const auto number = [text](std::size_t position, std::size_t length) {
        int value = 0;
        for (std::size_t i = position; i < position + length; ++i)
            value = value * 10 + (text[i] - '0');
        return value;
    };
    const year_month_day date{year{number(0, 4)}, month{static_cast<unsigned>(number(5, 2))},
        day{static_cast<unsigned>(number(8, 2))}};
    const int hour = number(11, 2);
    const int minute = number(14, 2);
    const int second = number(17, 2);
    // 2026-02-30 has the right shape but is no calendar day; a leap second written as 60 is
    // refused too.
    if (!date.ok() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    return sys_days{date} + hours{hour} + minutes{minute} + seconds{second};
}

} // namespace quarn::updater
