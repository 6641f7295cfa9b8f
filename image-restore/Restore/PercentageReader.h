#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace halvex {

// The first whole number followed by "%" in the text; nothing (and the log
// line "No match found") when there is none.
std::optional<std::int64_t> extractPercentageFromString(std::string_view text);

// Reads the copy tool's percentages from its output as the chunks arrive.
// Digits at the end of a chunk are kept and read together with the next chunk,
// so "4" + "5%" reads as 45, not as 5.
class PercentageReader {
public:
    // The chunk's percentage, or nothing when it holds none.
    std::optional<std::int64_t> feed(std::string_view chunk);

private:
    std::string pendingDigits_;
};

} // namespace halvex
