#pragma once

// Header only: the companion tools that share the backup reader without the
// core use it too.

#include "platform/Utf8.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace quarn {

namespace controlCharacters {

// The size of the control character that starts at `index` of `text`: 1 for a
// C0 control or DEL, 2 for a C1 control (U+0080 to U+009F, written in UTF-8 as
// 0xc2 0x80 to 0xc2 0x9f), 0 for anything else.
inline std::size_t sizeAt(std::string_view text, std::size_t index)
{
    const auto byte = static_cast<unsigned char>(text[index]);
    if (byte < 0x20 || byte == 0x7f)
        return 1;
    if (byte == 0xc2 && index + 1 < text.size() && (static_cast<unsigned char>(text[index + 1]) & 0xe0) == 0x80)
        return 2;
    return 0;
}

// Whether the three-byte UTF-8 character at `index` is one that ends a line or
// reorders what follows it in many viewers: the line and paragraph separators
// (U+2028, U+2029) and the direction embeddings, overrides and isolates
// (U+202A to U+202E, U+2066 to U+2069).
inline bool isLayoutControlAt(std::string_view text, std::size_t index)
{
    const auto first = static_cast<unsigned char>(text[index]);
    const auto second = static_cast<unsigned char>(text[index + 1]);
    const auto third = static_cast<unsigned char>(text[index + 2]);
    return first == 0xe2
        && ((second == 0x80 && third >= 0xa8 && third <= 0xae) || (second == 0x81 && third >= 0xa6 && third <= 0xa9));
}

// `prefix` and `code` as `digits` lowercase hexadecimal digits.
inline void appendEscape(std::string& escaped, std::string_view prefix, unsigned code, int digits)
{
    static constexpr char hexadecimal[] = "0123456789abcdef";
    escaped += prefix;
    for (int digit = digits - 1; digit >= 0; --digit)
        escaped += hexadecimal[(code >> (4 * digit)) & 0xf];
}

// The escaping both forms below share; `strictly` adds what a line that must
// be UTF-8 and read back one way needs.
inline std::string escapedText(std::string_view text, std::string_view backslashed, bool strictly)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (std::size_t index = 0; index < text.size();) {
        if (const std::size_t control = sizeAt(text, index); control > 0) {
            const auto code = static_cast<unsigned char>(text[index + control - 1]);
            appendEscape(escaped, control == 1 ? "\\x" : "\\u00", code, 2);
            index += control;
            continue;
        }
        std::size_t length = 1;
        if (strictly) {
            length = utf8SequenceLength(text, index);
            if (length == 0) {
                appendEscape(escaped, "\\x", static_cast<unsigned char>(text[index]), 2);
                ++index;
                continue;
            }
            if (length == 3 && isLayoutControlAt(text, index)) {
                const auto code = ((static_cast<unsigned char>(text[index + 1]) & 0x3fu) << 6)
                    | (static_cast<unsigned char>(text[index + 2]) & 0x3fu);
                appendEscape(escaped, "\\u", 0x2000u | code, 4);
                index += length;
                continue;
            }
        }
        if (backslashed.find(text[index]) != std::string_view::npos)
            escaped += '\\';
        escaped.append(text.substr(index, length));
        index += length;
    }
    return escaped;
}

} // namespace controlCharacters

// Whether the text holds a control character (C0, DEL or C1): one that may end
// a line, move the cursor or stand for nothing visible.
inline bool holdsControlCharacter(std::string_view text)
{
    for (std::size_t index = 0; index < text.size(); ++index)
        if (controlCharacters::sizeAt(text, index) > 0)
            return true;
    return false;
}

// The text with each control character written out, so that it stays on one
// line and shows whole: C0 controls and DEL as \x00 to \x1f and \x7f, C1
// controls as \u0080 to \u009f, and each character of `backslashed` with a
// backslash before it. Everything else, UTF-8 letters and emoji included,
// stays as it is.
inline std::string withControlCharactersEscaped(std::string_view text, std::string_view backslashed = {})
{
    return controlCharacters::escapedText(text, backslashed, false);
}

// The text as one line of well-formed UTF-8 that reads back one way only, for
// a log that quotes what others say: its control characters written out as
// above, each backslash doubled, each byte that is no part of well-formed
// UTF-8 as \x80 to \xff, and the line and paragraph separators and direction
// controls as \u2028 to \u202e and \u2066 to \u2069. Every backslash then
// starts an escape, and nothing quoted can end the line or reorder it.
inline std::string asUnambiguousLine(std::string_view text)
{
    return controlCharacters::escapedText(text, "\\", true);
}

} // namespace quarn
