/*
 * Finds a text's encoding from its byte order mark and converts what follows the mark to UTF-8
 * with ICU. markedEncoding() returns an entry of a static table, or null when no mark matches, and
 * utf8AfterMark() expects that entry with the same bytes. Malformed text gives no value and a
 * description in `problem`, while a failure of ICU itself throws.
 */
#include "platform/plist/PropertyListEncoding.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <cstdint>
#include <memory>
#include <stdexcept>

namespace quarn::plist {
namespace {

using Kind = MarkedEncoding::Kind;

// The longer of two marks alike first: UTF-32's little-endian mark begins with UTF-16's.
constexpr MarkedEncoding kMarkedEncodings[] = {
    {std::string_view("\x00\x00\xFE\xFF", 4), Kind::utf32, "UTF-32 (big-endian)", "UTF-32BE"},
    {std::string_view("\xFF\xFE\x00\x00", 4), Kind::utf32, "UTF-32 (little-endian)", "UTF-32LE"},
    {"\xEF\xBB\xBF", Kind::utf8, "UTF-8", "UTF-8"},
    {"\xFE\xFF", Kind::utf16, "UTF-16 (big-endian)", "UTF-16BE"},
    {"\xFF\xFE", Kind::utf16, "UTF-16 (little-endian)", "UTF-16LE"},
};

struct ConverterClose {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterClose>;

} // namespace

const MarkedEncoding* markedEncoding(std::string_view bytes)
{
    // The first match wins, so FF FE 00 00 is taken as UTF-32 before the shorter FF FE is tried.
    for (const MarkedEncoding& encoding : kMarkedEncodings)
        if (bytes.starts_with(encoding.mark))
            return &encoding;
    return nullptr;
}

std::optional<std::string> utf8AfterMark(std::string_view bytes, const MarkedEncoding& encoding,
                                         std::string& problem)
{
    const std::string_view text = bytes.substr(encoding.mark.size());
    UErrorCode status = U_ZERO_ERROR;
    // ICU calls do nothing once `status` holds a failure, so one check after the three calls is
    // enough.
    const Converter from(ucnv_open(encoding.converter, &status));
    const Converter to(ucnv_open("UTF-8", &status));
    // Stopped at the first unit that is no character, rather than given U+FFFD for it.
    ucnv_setToUCallBack(from.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status))
        throw std::runtime_error(std::string("ICU cannot convert from ") + encoding.name + ": " + u_errorName(status));
    // Two bytes of UTF-16 give at most three of UTF-8.
    std::string utf8(text.size() + text.size() / 2 + 4, '\0');
    // Ten bytes of UTF-16 give at most 15 here, in a buffer of 19; four bytes of UTF-32 give at
    // most four.
    char* target = utf8.data();
    const char* source = text.data();
    // The whole text goes through in one call, with ICU's own pivot buffer. The last flags reset
    // the converters and mark the end of input, so an unfinished character is reported and not
    // held back.
    ucnv_convertEx(to.get(), from.get(), &target, utf8.data() + utf8.size(), &source, text.data() + text.size(),
                   nullptr, nullptr, nullptr, nullptr, true, true, &status);
    if (status == U_ILLEGAL_CHAR_FOUND) {
        char invalid[8];
        int8_t invalidLength = sizeof invalid;
        UErrorCode ignored = U_ZERO_ERROR;
        // Given its own status, since `status` already holds a failure and the call would return
        // at once.
        ucnv_getInvalidChars(from.get(), invalid, &invalidLength, &ignored);
        // The source stops past the unit that is no character.
        const std::size_t at = encoding.mark.size() + static_cast<std::size_t>(source - text.data())
            - static_cast<std::size_t>(invalidLength);
        problem = "byte " + std::to_string(at) + " begins half a UTF-16 pair without the other half";
        return std::nullopt;
    }
    if (status == U_TRUNCATED_CHAR_FOUND) {
        problem = "it ends inside a character";
        return std::nullopt;
    }
    if (U_FAILURE(status))
        throw std::runtime_error(std::string("ICU cannot convert from ") + encoding.name + ": " + u_errorName(status));
    // `target` now points past the last byte written, so the unused room is cut off.
    utf8.resize(static_cast<std::size_t>(target - utf8.data()));
    return utf8;
}

} // namespace quarn::plist
