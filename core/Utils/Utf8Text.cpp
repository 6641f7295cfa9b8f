/*
 * Checks, repairs and trims UTF-8 text. sequenceLength() is the one judge of what is well formed:
 * decodeLossy() replaces what it rejects, decodeStrict() gives up there, and trimmed() stops
 * there. codePointAt() checks nothing itself, so it may only be given a sequence and length that
 * sequenceLength() has accepted.
 */
#include "core/Utils/Utf8Text.h"

#include <cstdint>

namespace quarn::utf8 {
namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

// Length of the well-formed sequence at the start of `bytes`, or 0 when it is
// not one. `invalidLength` is then the length of its maximal valid prefix (at
// least 1), which is replaced by one U+FFFD as the Unicode standard recommends.
std::size_t sequenceLength(std::string_view bytes, std::size_t& invalidLength)
{
    // `bytes` must not be empty, as the first byte is read at once.
    const auto byteAt = [&](std::size_t index) { return static_cast<std::uint8_t>(bytes[index]); };
    const std::uint8_t lead = byteAt(0);
    invalidLength = 1;
    if (lead < 0x80)
        return 1;

    std::size_t length = 0;
    std::uint8_t secondLow = 0x80;
    std::uint8_t secondHigh = 0xBF;
    // 0xC0 and 0xC1 could only start overlong forms, and 0xF5 and above only values beyond
    // U+10FFFF, so they are no lead bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            secondLow = 0xA0; // no overlong forms
        if (lead == 0xED)
            secondHigh = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            secondLow = 0x90;
        if (lead == 0xF4)
            secondHigh = 0x8F; // nothing above U+10FFFF
    } else {
        return 0;
    }

    for (std::size_t index = 1; index < length; ++index) {
        // For a text cut off after E2 82 this returns 0 with `invalidLength` at 2, so both bytes
        // become a single U+FFFD.
        if (index >= bytes.size())
            return 0;
        const std::uint8_t byte = byteAt(index);
        const std::uint8_t low = index == 1 ? secondLow : 0x80;
        const std::uint8_t high = index == 1 ? secondHigh : 0xBF;
        if (byte < low || byte > high)
            return 0;
        invalidLength = index + 1;
    }
    return length;
}

// The code point of the valid sequence starting at `text[index]`.
char32_t codePointAt(std::string_view text, std::size_t index, std::size_t length)
{
    // E2 82 AC gives 0x2000 + 0x80 + 0x2C = U+20AC.
    const auto byte = [&](std::size_t offset) { return static_cast<char32_t>(static_cast<std::uint8_t>(text[index + offset])); };
    switch (length) {
    case 1: return byte(0);
    case 2: return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3: return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    default:
        return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
    }
}

// The zero-width space U+200B is not among these, so trimming keeps it.
bool isWhiteSpaceOrLineBreak(char32_t codePoint)
{
    return (codePoint >= 0x09 && codePoint <= 0x0D) || codePoint == 0x20 || codePoint == 0x85 ||
           codePoint == 0xA0 || codePoint == 0x1680 || (codePoint >= 0x2000 && codePoint <= 0x200A) ||
           codePoint == 0x2028 || codePoint == 0x2029 || codePoint == 0x202F || codePoint == 0x205F ||
           codePoint == 0x3000;
}

bool isContinuationByte(char byte)
{
    return (static_cast<std::uint8_t>(byte) & 0xC0) == 0x80;
}

} // namespace

std::string decodeLossy(std::string_view bytes)
{
    std::string text;
    // A first estimate only: one bad byte grows to the three bytes of U+FFFD.
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        std::size_t invalidLength = 0;
        const std::size_t length = sequenceLength(bytes, invalidLength);
        if (length == 0) {
            text.append(replacementCharacter);
            // At least 1, so the loop always moves on.
            bytes.remove_prefix(invalidLength);
        } else {
            text.append(bytes.substr(0, length));
            bytes.remove_prefix(length);
        }
    }
    return text;
}

// Empty input is valid and gives an empty string, not nullopt.
std::optional<std::string> decodeStrict(std::string_view bytes)
{
    for (std::size_t index = 0; index < bytes.size();) {
        std::size_t invalidLength = 0;
        const std::size_t length = sequenceLength(bytes.substr(index), invalidLength);
        if (length == 0)
            return std::nullopt;
        index += length;
    }
    return std::string(bytes);
}

std::string trimmed(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t invalidLength = 0;
        const std::size_t length = sequenceLength(text.substr(begin), invalidLength);
        if (length == 0 || !isWhiteSpaceOrLineBreak(codePointAt(text, begin, length)))
            break;
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Steps back over continuation bytes to where the last character should start, but not
        // past `begin`.
        std::size_t start = end - 1;
        while (start > begin && isContinuationByte(text[start]))
            --start;
        std::size_t invalidLength = 0;
        const std::size_t length = sequenceLength(text.substr(start, end - start), invalidLength);
        // The sequence must fill the whole rest. With a space followed by a stray 0x80 the length
        // is 1 but the rest is 2 bytes, so trimming stops and both are kept.
        if (length != end - start || !isWhiteSpaceOrLineBreak(codePointAt(text, start, length)))
            break;
        end = start;
    }
    return std::string(text.substr(begin, end - begin));
}

} // namespace quarn::utf8
