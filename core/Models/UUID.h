#pragma once

// <compare> comes with <array>; naming it here would stop moc, which cannot
// read that header, in every Qt header that includes this one.
#include <array>
#include <cstddef>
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
    // Byte order: any fixed order, so identities can key ordered sets.
    friend bool operator<(const UUID& first, const UUID& second) { return first.bytes_ < second.bytes_; }

private:
    friend struct std::hash<UUID>;
    std::array<std::uint8_t, 16> bytes_{};
};

} // namespace quarn

template <>
struct std::hash<quarn::UUID> {
    std::size_t operator()(const quarn::UUID& uuid) const noexcept;
};
