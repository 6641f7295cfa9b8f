/*
 * Cleans, checks and converts text held as UTF-8. Work that depends on characters, such as
 * lower-casing, trimming and highlighting, goes through ICU's UTF-16 strings, while
 * percent-encoding, quoting and asterisk trimming look at single bytes. The URL decoder and the
 * database value writer both ask isValidUtf8 whether their bytes can stand as text. Nothing that
 * changes is kept between calls, so the results depend on the arguments and, for time zones, on
 * the system's settings.
 */
#include "core/Extensions/StringExtensions.h"

#include "core/Utils/Digest.h"
#include "core/Utils/IcuSupport.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <regex>

namespace quarn {

namespace {

// Every occurrence of `part` removed, left to right, in one pass: each kept piece
// is moved down once, not again after every later erase.
void removeAll(std::string& text, std::string_view part)
{
    // An empty part would be found at the same place forever, and the loop below would not end.
    if (part.empty())
        return;
    std::size_t kept = 0; // the length of the text kept so far, at its front
    std::size_t next = 0; // the first byte not yet looked at
    const auto keep = [&](std::size_t end) {
        // Source and target may overlap, which memmove allows and memcpy does not. With "a-b-c"
        // and "-", the pieces "a", "b" and "c" land at 0, 1 and 2, and the text is cut to 3 bytes.
        std::memmove(text.data() + kept, text.data() + next, end - next);
        kept += end - next;
    };
    for (auto found = text.find(part); found != std::string::npos; found = text.find(part, next)) {
        keep(found);
        next = found + part.size();
    }
    keep(text.size());
    text.resize(kept);
}

// `part` must not be empty. The search goes on after the inserted text, so a replacement that
// contains `part`, as in shellSingleQuoted, is not replaced again.
void replaceAll(std::string& text, std::string_view part, std::string_view replacement)
{
    for (auto found = text.find(part); found != std::string::npos; found = text.find(part, found + replacement.size()))
        text.replace(found, part.size(), replacement);
}

// Gives 0 to 15, or -1 for a character that is not a hex digit.
int hexDigitValue(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    return -1;
}

// The root locale keeps the result independent of the system's language; Turkish rules, for one,
// would lower-case "I" differently.
icu::UnicodeString lowercased(std::string_view text)
{
    return icu_support::fromUtf8(text).toLower(icu::Locale::getRoot());
}

// Swift-like: the shortest text that reads back as the same double, with ".0"
// on whole numbers and an exponent only for very large or small magnitudes.
std::string shortestDescription(double number)
{
    char text[64];
    const double magnitude = std::fabs(number);
    // Zero is excluded, so it stays fixed and becomes "0.0". 0.0001 is still written out, while
    // 0.00001 becomes "1e-05" and 1e16 becomes "1e+16".
    const bool scientific = std::isfinite(number) && (magnitude >= 1e16 || (magnitude != 0 && magnitude < 1e-4));
    const auto end = std::to_chars(text, text + sizeof text, number,
                                   scientific ? std::chars_format::scientific : std::chars_format::fixed).ptr;
    std::string result(text, end);
    // Infinity and NaN are left without a ".0".
    if (std::isfinite(number) && result.find_first_of(".e") == std::string::npos)
        result += ".0";
    return result;
}

} // namespace

bool isValidUtf8(std::string_view text)
{
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    // With no target buffer ICU only measures. Valid text then normally ends in a buffer-overflow
    // status, so just the two statuses below count as failure.
    u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
    return status != U_INVALID_CHAR_FOUND && status != U_ILLEGAL_ARGUMENT_ERROR;
}

// Appends `text` to `target`, with U+FFFD in place of each ill-formed sequence and each character
// `keep` refuses, and returns how many were replaced. A null `keep` accepts every well-formed
// character.
std::size_t appendWithReplacementCharacters(std::string& target, std::string_view text, bool (*keep)(char32_t))
{
    constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD"; // U+FFFD
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int64_t>(text.size());
    std::size_t replaced = 0;
    std::int64_t kept = 0; // the start of the characters not yet appended
    std::int64_t offset = 0;
    while (offset < length) {
        const std::int64_t start = offset;
        UChar32 character = 0;
        // A negative character is an ill-formed sequence; ICU steps over its maximal part.
        U8_NEXT(bytes, offset, length, character);
        if (character >= 0 && (keep == nullptr || keep(static_cast<char32_t>(character))))
            continue;
        // Accepted characters are copied as whole runs. For "ab", a byte FF and "cd", this appends
        // "ab" and the replacement, `kept` moves to 3, and the last append adds "cd".
        target.append(text.substr(static_cast<std::size_t>(kept), static_cast<std::size_t>(start - kept)));
        target += replacementCharacter;
        kept = offset;
        ++replaced;
    }
    target.append(text.substr(static_cast<std::size_t>(kept)));
    return replaced;
}

std::string trimmed(std::string_view text)
{
    const icu::UnicodeString unicode = icu_support::fromUtf8(text);
    int32_t start = 0;
    int32_t end = unicode.length();
    // Moves by whole code points, so a surrogate pair is never split. For blank text this loop
    // reaches `end`, the next one does not run, and the result is "".
    while (start < end && u_isUWhiteSpace(unicode.char32At(start)))
        start = unicode.moveIndex32(start, 1);
    while (end > start && u_isUWhiteSpace(unicode.char32At(unicode.moveIndex32(end, -1))))
        end = unicode.moveIndex32(end, -1);
    return icu_support::toUtf8(unicode.tempSubStringBetween(start, end));
}

std::string caselessForm(std::string_view text)
{
    return icu_support::toUtf8(icu_support::caseless(icu_support::fromUtf8(text)));
}

std::string cleanLowercased(std::string_view text)
{
    // Trimming removes any Unicode white space at the ends, but inside the text only the plain
    // space goes. " Created_At " becomes "createdat".
    std::string result = trimmed(icu_support::toUtf8(lowercased(text)));
    for (const std::string_view removed : {"-", "_", ".", " "})
        removeAll(result, removed);
    return result;
}

std::string dropFileSchemePrefix(std::string_view text)
{
    constexpr std::string_view scheme = "file://";
    if (text.starts_with(scheme))
        text.remove_prefix(scheme.size());
    return std::string(text);
}

std::string percentEncoded(std::string_view text, std::string_view keptPunctuation)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char character : text) {
        const bool kept = (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z')
                          || (character >= '0' && character <= '9')
                          || keptPunctuation.find(character) != std::string_view::npos;
        if (kept) {
            encoded += character;
            continue;
        }
        // A plain char may be negative, which would make the index into `digits` negative. "é" is
        // the bytes C3 A9 and comes out as "%C3%A9".
        const auto byte = static_cast<unsigned char>(character);
        encoded += '%';
        encoded += digits[byte >> 4];
        encoded += digits[byte & 0x0F];
    }
    return encoded;
}

// Decoding is all or nothing: one malformed escape, or a result that is not UTF-8, returns the
// whole text unchanged.
std::string decodedURLPath(std::string_view text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] != '%') {
            decoded += text[index];
            continue;
        }
        // The bounds check covers both digits, as `low` is read only when `high` was found. "%41"
        // gives 4 * 16 + 1 = 65, the letter "A", while a trailing "%4" is malformed.
        const int high = index + 2 < text.size() ? hexDigitValue(text[index + 1]) : -1;
        const int low = high >= 0 ? hexDigitValue(text[index + 2]) : -1;
        if (low < 0)
            return std::string(text);
        decoded += static_cast<char>(high * 16 + low);
        index += 2;
    }
    return isValidUtf8(decoded) ? decoded : std::string(text);
}

std::string trimAsterisks(std::string_view text)
{
    // Only the outer asterisks go: "**a*b*" becomes "a*b", and a text of nothing but asterisks
    // becomes "".
    const auto first = text.find_first_not_of('*');
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of('*') - first + 1));
}

std::string shellSingleQuoted(std::string_view text)
{
    std::string quoted(text);
    // A shell allows no escapes inside single quotes, so each quote closes the string, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    replaceAll(quoted, "'", "'\\''");
    return "'" + quoted + "'";
}

std::optional<TimeZone> extractedTimeZone(std::string_view text)
{
    // Compiled once, as building a regex is costly. The first match in the text wins; in
    // "2024-01-15 10:00:00+02:00" the date's hyphens do not fit, so "+02:00" is found.
    static const std::regex offsetPattern(R"([+-]\d{2}:?\d{2})");
    std::match_results<std::string_view::const_iterator> match;
    if (!std::regex_search(text.begin(), text.end(), match, offsetPattern))
        return std::nullopt;
    std::string digits = match.str();
    removeAll(digits, ":");
    // The sign sits at index 0, then two digits each for hours and minutes. It applies to both:
    // "-05:30" gives -(5 * 3600 + 30 * 60) = -19800 seconds.
    const int hours = std::stoi(digits.substr(1, 2));
    const int minutes = std::stoi(digits.substr(3, 2));
    const int sign = digits.front() == '-' ? -1 : 1;
    return TimeZone::withOffset(std::chrono::seconds(sign * (hours * 3600 + minutes * 60)));
}

// `now` matters because a zone's abbreviation and offset can change with daylight saving time. A
// text without an offset is described by the system's zone.
std::string timeZoneString(std::string_view text, Date now)
{
    const TimeZone zone = extractedTimeZone(text).value_or(TimeZone::current());
    return zone.abbreviation(now).value_or("UTC") + ", " + gmtOffsetText("UTC", zone.offsetFromGMT(now));
}

std::string repeated(std::string_view text, std::size_t count)
{
    std::string result;
    result.reserve(text.size() * count);
    for (std::size_t index = 0; index < count; ++index)
        result += text;
    return result;
}

std::string asSingleLine(std::string_view text)
{
    std::string result(text);
    // Covers real control characters and their written-out escapes. The form with two backslashes
    // goes first, or its shorter form would match inside it and leave a backslash behind. Each
    // match becomes its own space, so a CR LF pair gives two.
    for (const std::string_view part :
         {"\\\\n", "\\n", "\n", "\\\\t", "\\t", "\t", "\\\\r", "\\r", "\r"})
        replaceAll(result, part, " ");
    return result;
}

std::string fromAnyDatabaseValue(const DatabaseValue& value)
{
    struct Describe {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(std::int64_t number) const { return std::to_string(number); }
        std::string operator()(double number) const { return shortestDescription(number); }
        std::string operator()(const std::string& text) const { return text; }
        std::string operator()(const std::vector<std::uint8_t>& bytes) const
        {
            const std::string_view asText(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            // Bytes that form valid UTF-8 are shown as text, and only the others as hex.
            if (isValidUtf8(asText))
                return std::string(asText);
            return lowerCaseHex(bytes);
        }
    };
    return std::visit(Describe{}, value);
}

// Positions and lengths count UTF-16 units, not bytes. Matches ignore case and do not overlap:
// "gr" in "Grün Gras" gives 0 and 5, each of length 2, and "aa" in "aaa" gives only 0.
std::vector<TextRange> highlightedRanges(std::string_view text, std::string_view search)
{
    std::vector<TextRange> ranges;
    if (search.empty())
        return ranges;
    const icu::UnicodeString haystack = lowercased(text);
    const icu::UnicodeString needle = lowercased(search);
    // Lower-casing may change the length; ranges then no longer map onto the text.
    const bool mapsOntoText = haystack.length() == icu_support::fromUtf8(text).length();
    for (int32_t found = haystack.indexOf(needle); found >= 0 && mapsOntoText;
         found = haystack.indexOf(needle, found + needle.length()))
        ranges.push_back({static_cast<std::size_t>(found), static_cast<std::size_t>(needle.length())});
    return ranges;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator)
{
    std::string text;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        if (index > 0)
            text += separator;
        text += parts[index];
    }
    return text;
}

// Just one leading "+" is dropped, and not before a "-", so "+-5" is refused instead of being read
// as -5.
std::optional<std::int64_t> parseDecimalInteger(std::string_view text)
{
    // from_chars takes a "-" but not a "+".
    if (text.starts_with('+') && !text.substr(1).starts_with('-'))
        text.remove_prefix(1);
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole text must be used up: "12a" stops early and gives none, as do a lone "+" and a
    // number beyond 64 bits.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return number;
}

} // namespace quarn
