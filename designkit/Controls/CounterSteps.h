#pragma once

#include <QString>
#include <QStringView>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace quarn::kit {

// The counter's arithmetic on signed 64-bit values: a step that would pass
// either limit stops at that limit instead of wrapping around.
inline std::int64_t counterRaised(std::int64_t value, std::int64_t step)
{
    std::int64_t result = 0;
    if (__builtin_add_overflow(value, step, &result))
        return step > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return result;
}

// `value` less `step`, never below `floor`.
inline std::int64_t counterLowered(std::int64_t value, std::int64_t step, std::int64_t floor)
{
    std::int64_t result = 0;
    if (__builtin_sub_overflow(value, step, &result))
        result = step > 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    return std::max(result, floor);
}

// A typed number: an optional sign, then one or more decimal digits and
// nothing else, within the 64-bit range.
std::optional<std::int64_t> parseCounterText(QStringView text);

} // namespace quarn::kit
