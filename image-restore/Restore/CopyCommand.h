#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace halvex {

inline constexpr std::int64_t sectorSize = 512;

// The text quoted for the POSIX shell: between single quotes, each single
// quote inside written as '\''. Whatever the text holds, the shell reads it
// back as this one word.
std::string wrapStringInQuotes(std::string_view text);

// A byte limit as the command line gives it: a whole number, digits with
// optional thousands commas ("1,048,576"). Nothing for any other text.
std::optional<std::int64_t> parseByteLimit(std::string_view text);

// "ssz=512 cnt=<whole sectors>" for a byte limit, or "" without one.
// Throws std::invalid_argument for a limit that parseByteLimit refuses.
std::string makeDc3ddExtraConditionsFromBytes(const std::optional<std::string>& bytes);

// The shell command line that runs the copy tool from source to destination,
// its standard error merged into its standard output.
std::string makeCopyCommandLine(std::string_view copyToolPath, std::string_view source,
                                std::string_view destination, std::string_view extraConditions);

} // namespace halvex
