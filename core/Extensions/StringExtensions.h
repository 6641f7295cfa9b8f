#pragma once

#include "core/Models/TimeZone.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarn {

// Text clean-up, quoting and conversions. Texts are UTF-8.

bool isValidUtf8(std::string_view text);

// Appends `text` to `target` as well-formed UTF-8: each maximal ill-formed part
// of it, and each character that `keep` refuses (when one is given), written as
// U+FFFD. Returns the number of replacements.
std::size_t appendWithReplacementCharacters(std::string& target, std::string_view text,
                                            bool (*keep)(char32_t character) = nullptr);

// White space and line breaks (Unicode White_Space) removed at both ends.
std::string trimmed(std::string_view text);

// The canonical caseless form of `text` (full case folding, canonical
// decomposition): equal for two names that a case-insensitive file system, such
// as the Mac's, takes for one.
std::string caselessForm(std::string_view text);

// Lower-cased (locale-independent), trimmed, and without any "-", "_", "." or blank.
std::string cleanLowercased(std::string_view text);

// "file:///Users/a" without its "file://" (case-sensitive); anything else unchanged.
std::string dropFileSchemePrefix(std::string_view text);

// Every byte other than an ASCII letter, an ASCII digit or one of `keptPunctuation`
// written as "%" and two upper-case hexadecimal digits.
std::string percentEncoded(std::string_view text, std::string_view keptPunctuation);

// Percent escapes decoded; the text unchanged when an escape is malformed or the
// decoded bytes are not UTF-8.
std::string decodedURLPath(std::string_view text);

// Every "*" removed at both ends.
std::string trimAsterisks(std::string_view text);

// One word for a POSIX shell whatever the text holds: enclosed in single quotes,
// each single quote inside written as '\''. Always quoted, also in the boot environment.
std::string shellSingleQuoted(std::string_view text);

// The fixed-offset zone of the first "+hh:mm", "+hhmm" (or "-") found in the text.
std::optional<TimeZone> extractedTimeZone(std::string_view text);

// "<abbreviation>, UTC±hh:mm" of the text's own offset, or of the system's zone.
std::string timeZoneString(std::string_view text, Date now = std::chrono::system_clock::now());

// The text `count` times over; `count` must not be negative.
std::string repeated(std::string_view text, std::size_t count);

// Literal and escaped line feeds, tabs and carriage returns each replaced by a blank.
std::string asSingleLine(std::string_view text);

// A value of an SQLite column: null, integer, double, text or blob.
using DatabaseValue = std::variant<std::monostate, std::int64_t, double, std::string, std::vector<std::uint8_t>>;
std::string fromAnyDatabaseValue(const DatabaseValue& value);

// Where a search text occurs, case-insensitively and without overlap, counted in
// UTF-16 code units of `text` (as text views index it).
struct TextRange {
    std::size_t location;
    std::size_t length;
    friend bool operator==(const TextRange&, const TextRange&) = default;
};
std::vector<TextRange> highlightedRanges(std::string_view text, std::string_view search);

// The parts with the separator between them.
std::string joined(const std::vector<std::string>& parts, std::string_view separator);

// "+42", "-7", "42": an optional sign and one or more ASCII digits, nothing else.
std::optional<std::int64_t> parseDecimalInteger(std::string_view text);

} // namespace quarn
