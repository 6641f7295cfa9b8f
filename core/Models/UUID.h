#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace quarn {

// A random (version 4) universally unique identifier.
class UUID {
public:
    UUID();
    // The identifier with these 16 bytes, as stored in a database blob.
    static UUID fromBytes(const std::array<std::uint8_t, 16>& bytes);

    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

    // "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", upper-case as the platform writes it.
    std::string uuidString() const;

    friend bool operator==(const UUID&, const UUID&) = default;

private:
    std::array<std::uint8_t, 16> bytes_{};
};

} // namespace quarn
