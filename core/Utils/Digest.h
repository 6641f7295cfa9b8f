#pragma once

#include <span>
#include <string>
#include <string_view>

namespace quarn {

// `bytes` as lower-case hexadecimal text, two digits a byte.
std::string lowerCaseHex(std::span<const unsigned char> bytes);

// The SHA-256 digest of `bytes`, as lower-case hexadecimal text (64 digits).
std::string sha256Hex(std::string_view bytes);

} // namespace quarn
