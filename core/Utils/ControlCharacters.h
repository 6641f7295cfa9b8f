#pragma once

// Header only: the companion tools that share the backup reader without the
// core use it too.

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
    static constexpr char digits[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char character = text[index];
        const std::size_t control = controlCharacters::sizeAt(text, index);
        if (control == 0) {
            if (backslashed.find(character) != std::string_view::npos)
                escaped += '\\';
            escaped += character;
            continue;
        }
        const auto code = static_cast<unsigned char>(text[index + control - 1]);
        escaped += control == 1 ? "\\x" : "\\u00";
        escaped += digits[code >> 4];
        escaped += digits[code & 0xf];
        index += control - 1;
    }
    return escaped;
}

} // namespace quarn
