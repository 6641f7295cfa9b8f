#include "core/Services/ReportServices/MarkupEscaping.h"

#include <unicode/utf8.h>

namespace quarn {

namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD"; // U+FFFD

bool isXmlCharacter(UChar32 character)
{
    if (character < 0x20)
        return character == 0x09 || character == 0x0A || character == 0x0D;
    return character != 0xFFFE && character != 0xFFFF;
}

} // namespace

std::string markupEscaped(std::string_view text, std::string_view apostrophe)
{
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            result += "&amp;";
            break;
        case '<':
            result += "&lt;";
            break;
        case '>':
            result += "&gt;";
            break;
        case '"':
            result += "&quot;";
            break;
        case '\'':
            result += apostrophe;
            break;
        default:
            result += c;
        }
    }
    return result;
}

std::string xmlCharacters(std::string_view text, std::size_t& replaced)
{
    std::string result;
    result.reserve(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t offset = 0;
    while (offset < length) {
        const int32_t start = offset;
        UChar32 character = 0;
        // A negative character is an ill-formed sequence; ICU steps over its maximal part.
        U8_NEXT(bytes, offset, length, character);
        if (character >= 0 && isXmlCharacter(character)) {
            result.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)));
        } else {
            result += replacementCharacter;
            ++replaced;
        }
    }
    return result;
}

} // namespace quarn
