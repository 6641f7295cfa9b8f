#pragma once

// The readers of date and size texts that the library used before its own:
// ICU's parser trying each parsing format in turn, and one regular expression
// per size unit. Tests compare the library's readers and orders against them.

#include "core/Extensions/StringExtensions.h"
#include "core/Models/DateFormat.h"
#include "core/Models/TimeZone.h"
#include "core/Utils/IcuSupport.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <utility>

namespace quarn::test {

inline std::optional<std::pair<DateFormat, Date>> referenceDate(std::string_view text, const TimeZone& zone)
{
    const icu::UnicodeString unicodeText = icu_support::fromUtf8(text);
    for (const auto format : parsingFormats()) {
        if (const auto date = icu_support::parseWhole(icu_support::threadDateFormatter(format, zone), unicodeText))
            return std::pair{format, *date};
    }
    return std::nullopt;
}

inline std::optional<std::int64_t> referenceSize(std::string_view text)
{
    using std::regex_constants::icase;
    static const std::array<std::pair<std::regex, double>, 7> units{{
        {std::regex(R"(^(\d+(?:\.\d+)?)\s*bytes?$)", icase), 1.0},
        {std::regex(R"(^(\d+(?:\.\d+)?)\s*KB$)", icase), 1024.0},
        {std::regex(R"(^(\d+(?:\.\d+)?)\s*MB$)", icase), 1048576.0},
        {std::regex(R"(^(\d+(?:\.\d+)?)\s*GB$)", icase), 1073741824.0},
        {std::regex(R"(^(\d+(?:\.\d+)?)\s*TB$)", icase), 1099511627776.0},
        {std::regex(R"(^(\d+(?:\.\d+)?)\s*PB$)", icase), 1125899906842624.0},
        {std::regex(R"(^(\d+)\s*B$)", icase), 1.0},
    }};
    const std::string size = trimmed(text);
    for (const auto& [pattern, factor] : units) {
        std::smatch match;
        if (!std::regex_match(size, match, pattern))
            continue;
        const double bytes = std::strtod(match.str(1).c_str(), nullptr) * factor;
        if (!(bytes < 0x1p63))
            return std::nullopt;
        return static_cast<std::int64_t>(bytes);
    }
    return std::nullopt;
}

} // namespace quarn::test
