/*
 * Makes text fit for markup in two separate steps: one writes the reserved characters as
 * references, the other swaps characters XML rules out for U+FFFD.
 */
#include "core/Services/ReportServices/MarkupEscaping.h"

#include "core/Extensions/StringExtensions.h"

namespace quarn {

namespace {

bool isXmlCharacter(char32_t character)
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
    // Going byte by byte is sound for UTF-8: the bytes of a multi-byte character are all 0x80 or
    // above, so none of them matches a case below.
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
    replaced += appendWithReplacementCharacters(result, text, isXmlCharacter);
    return result;
}

} // namespace quarn
