#pragma once

#include <optional>
#include <ranges>
#include <string_view>

namespace quarn {

// The case of an enumeration whose raw value is exactly `text`, found among
// `allCases` through the enumeration's own `rawValue` overload.
template <std::ranges::range Cases>
auto caseWithRawValue(const Cases& allCases, std::string_view text)
    -> std::optional<std::ranges::range_value_t<Cases>>
{
    for (const auto& candidate : allCases) {
        if (rawValue(candidate) == text)
            return candidate;
    }
    return std::nullopt;
}

} // namespace quarn
