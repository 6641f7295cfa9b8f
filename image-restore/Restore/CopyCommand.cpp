/*
 * Turns a restore's paths and optional byte limit into one shell command line. Paths are quoted
 * here, while the limit becomes sector options that go in as they are.
 */
#include "image-restore/Restore/CopyCommand.h"

#include <limits>
#include <stdexcept>

namespace halvex {

std::string wrapStringInQuotes(std::string_view text)
{
    std::string quoted = "'";
    for (const char character : text) {
        if (character == '\'')
            quoted += "'\\''";
        else
            quoted += character;
    }
    quoted += '\'';
    return quoted;
}

std::optional<std::int64_t> parseByteLimit(std::string_view text)
{
    std::int64_t value = 0;
    bool sawDigit = false;
    for (const char character : text) {
        // Commas are skipped wherever they stand; a text of commas alone still fails for want of a
        // digit.
        if (character == ',')
            continue;
        if (character < '0' || character > '9')
            return std::nullopt;
        const int digit = character - '0';
        // Tests before multiplying, as signed overflow is undefined: after 922337203685477580 a 7
        // still fits, an 8 is refused.
        if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
        sawDigit = true;
    }
    if (!sawDigit)
        return std::nullopt;
    return value;
}

std::string makeDc3ddExtraConditionsFromBytes(const std::optional<std::string>& bytes)
{
    if (!bytes || bytes->empty())
        return {};
    const std::optional<std::int64_t> limit = parseByteLimit(*bytes);
    if (!limit)
        throw std::invalid_argument("not a whole number of bytes: " + *bytes);
    // Whole sectors, rounded down: "1,048,576" gives cnt=2048, and 1000 gives cnt=1.
    return "ssz=" + std::to_string(sectorSize) + " cnt=" + std::to_string(*limit / sectorSize);
}

std::string makeCopyCommandLine(std::string_view copyToolPath, std::string_view source, std::string_view destination,
                                std::string_view extraConditions)
{
    std::string command = wrapStringInQuotes(copyToolPath);
    command += " if=" + wrapStringInQuotes(source);
    command += " of=" + wrapStringInQuotes(destination);
    command += " bufsz=1M ";
    // Unquoted, so that the shell splits it into separate options; callers must pass shell-ready
    // text.
    command += extraConditions;
    command += " 2>&1";
    return command;
}

} // namespace halvex
