#pragma once

#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <vector>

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

// The raw values of `allCases`, in order.
template <std::ranges::range Cases>
std::vector<std::string> rawValues(const Cases& allCases)
{
    std::vector<std::string> texts;
    for (const auto& candidate : allCases)
        texts.emplace_back(rawValue(candidate));
    return texts;
}

} // namespace quarn
