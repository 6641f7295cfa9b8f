/*
 * Hashes a text with libsodium's short hash under a key that the first call draws and later calls
 * share, so equal texts hash alike within a process but not from one run to the next.
 */
#include "platform/KeyedHash.h"

#include <sodium.h>
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace quarn {
namespace {

using ProcessKey = std::array<unsigned char, crypto_shorthash_KEYBYTES>;

ProcessKey randomKey()
{
    ProcessKey key{};
    for (std::size_t filled = 0; filled < key.size();) {
        const ssize_t count = ::getrandom(key.data() + filled, key.size() - filled, 0);
        // An interrupted call is repeated; a short read continues behind the bytes already filled.
        if (count < 0 && errno != EINTR)
            throw std::system_error(errno, std::generic_category(), "No random bytes for the key of a hash");
        if (count > 0)
            filled += static_cast<std::size_t>(count);
    }
    return key;
}

} // namespace

std::size_t KeyedHash::operator()(std::string_view text) const
{
    // Concurrent first calls wait here for one and the same key.
    static const ProcessKey key = randomKey();
    std::array<unsigned char, crypto_shorthash_BYTES> hash{};
    crypto_shorthash(hash.data(), reinterpret_cast<const unsigned char*>(text.data()), text.size(), key.data());
    std::uint64_t value = 0;
    static_assert(sizeof value == crypto_shorthash_BYTES);
    std::memcpy(&value, hash.data(), sizeof value);
    return static_cast<std::size_t>(value);
}

} // namespace quarn
