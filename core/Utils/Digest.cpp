/*
 * Hashes bytes with OpenSSL's one-shot digest call and turns the raw result into text through the
 * hex helper.
 */
#include "core/Utils/Digest.h"

#include <openssl/evp.h>

#include <array>
#include <stdexcept>

namespace quarn {

std::string lowerCaseHex(std::span<const unsigned char> bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const unsigned char byte : bytes) {
        // High four bits first: 0xA5 gives "a5", and 0x0F keeps its leading zero as "0f".
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

std::string sha256Hex(std::string_view bytes)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("Cannot compute a SHA-256 digest");
    // The buffer fits OpenSSL's largest digest; only the first 32 bytes are SHA-256's.
    return lowerCaseHex(std::span(digest.data(), length));
}

} // namespace quarn
