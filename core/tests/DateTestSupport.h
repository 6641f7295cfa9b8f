/*
 * Gives tests a way to build exact UTC instants and to switch the process's time zone for a while,
 * restoring the earlier one afterwards.
 */
#pragma once

#include "core/Models/Date.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace quarn::test {

inline Date utcDate(int year, unsigned month, unsigned day, int hour = 0, int minute = 0, int second = 0,
                    int millisecond = 0)
{
    using namespace std::chrono;
    return sys_days{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}} + hours{hour}
        + minutes{minute} + seconds{second} + milliseconds{millisecond};
}

// Sets the process's time zone (TZ) for the life of the object.
class ScopedSystemTimeZone {
public:
    explicit ScopedSystemTimeZone(const char* identifier)
    {
        // The value is copied into a string because the pointer from getenv may no longer hold
        // after setenv changes TZ.
        if (const char* previous = std::getenv("TZ"))
            previous_ = previous;
        apply(identifier);
    }
    // An unset TZ is put back as unset, not as empty text, because the two can mean different
    // zones.
    ~ScopedSystemTimeZone() { apply(previous_ ? previous_->c_str() : nullptr); }
    ScopedSystemTimeZone(const ScopedSystemTimeZone&) = delete;
    ScopedSystemTimeZone& operator=(const ScopedSystemTimeZone&) = delete;

private:
    static void apply(const char* identifier)
    {
        if (identifier)
            setenv("TZ", identifier, 1);
        else
            unsetenv("TZ");
        // The C library's zone data follows a changed TZ reliably only after tzset.
        tzset();
    }

    std::optional<std::string> previous_;
};

} // namespace quarn::test
