#pragma once

#include "platform/Utf8.h"

#include <cstdint>

namespace quarn {

// The character, or U+FFFD for a value that is no Unicode scalar value (0, a
// surrogate, or beyond U+10FFFF).
inline char32_t validCharacterOrReplacement(std::uint32_t value)
{
    const bool valid = value != 0 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
    return valid ? static_cast<char32_t>(value) : U'\uFFFD';
}

} // namespace quarn
