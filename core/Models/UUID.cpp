/*
 * Fills a new identifier with 16 random bytes, writes it as hexadecimal text, and hashes it over
 * the same bytes that equality compares.
 */
#include "core/Models/UUID.h"

#include <random>
#include <string_view>

namespace quarn {

UUID::UUID()
{
    // Each thread seeds a generator of its own, so making identifiers on several threads needs no
    // lock.
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<unsigned> byte(0, 255);
    for (auto& value : bytes_)
        value = static_cast<std::uint8_t>(byte(generator));
    // The low four bits stay random: 0xAB becomes 0x4B.
    bytes_[6] = static_cast<std::uint8_t>((bytes_[6] & 0x0f) | 0x40); // version 4
    bytes_[8] = static_cast<std::uint8_t>((bytes_[8] & 0x3f) | 0x80); // RFC 4122 variant
}

std::string UUID::uuidString() const
{
    constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t index = 0; index < bytes_.size(); ++index) {
        // Hyphens before these bytes give groups of 8-4-4-4-12 digits.
        if (index == 4 || index == 6 || index == 8 || index == 10)
            text += '-';
        text += digits[bytes_[index] >> 4];
        text += digits[bytes_[index] & 0x0f];
    }
    return text;
}

} // namespace quarn

std::size_t std::hash<quarn::UUID>::operator()(const quarn::UUID& uuid) const noexcept
{
    const auto& bytes = uuid.bytes_;
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}
