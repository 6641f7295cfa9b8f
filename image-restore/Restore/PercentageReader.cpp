/*
 * Finds progress percentages in tool output that arrives in arbitrary pieces. feed() puts the
 * digits held back from the last chunk in front of the new one, then searches the joined text.
 */
#include "image-restore/Restore/PercentageReader.h"

#include "image-restore/Platform/SystemLog.h"

#include <charconv>
#include <regex>

namespace halvex {

namespace {

bool isDigit(char character) { return character >= '0' && character <= '9'; }

// More digits than this are no percentage; keeping them would only let the
// carried text grow.
constexpr std::size_t maximumPendingDigits = 18;

} // namespace

std::optional<std::int64_t> extractPercentageFromString(std::string_view text)
{
    static const std::regex percentage(R"(\d+%)");
    std::match_results<std::string_view::const_iterator> match;
    if (!std::regex_search(text.begin(), text.end(), match, percentage)) {
        systemLog("No match found");
        return std::nullopt;
    }
    // The match includes the "%", which is cut off before the conversion.
    const std::string_view digits(&*match[0].first, static_cast<std::size_t>(match[0].length() - 1));
    std::int64_t value = 0;
    // Fails when the number is too large for 64 bits, which counts as no match.
    if (std::from_chars(digits.data(), digits.data() + digits.size(), value).ec != std::errc{}) {
        systemLog("No match found");
        return std::nullopt;
    }
    return value;
}

std::optional<std::int64_t> PercentageReader::feed(std::string_view chunk)
{
    std::string text = std::move(pendingDigits_);
    text.append(chunk);

    std::size_t digitsStart = text.size();
    while (digitsStart > 0 && isDigit(text[digitsStart - 1]))
        --digitsStart;
    // Holds just the digits after the last other character: "10% 2" reports 10 and keeps "2", so a
    // following "0%" reads as 20.
    pendingDigits_.assign(text, digitsStart);
    if (pendingDigits_.size() > maximumPendingDigits)
        pendingDigits_.clear();

    return extractPercentageFromString(text);
}

} // namespace halvex
