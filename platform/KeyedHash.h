#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace quarn {

// The hash of a table keyed by texts that an input chooses (the keys of a
// property list, the lines of a tool's log): SipHash-2-4 under a key drawn
// from the system's random source once per process, so that no input can
// aim its keys at one slot. With a hash of a fixed seed (std::hash), keys
// found offline to share a hash cost a table the square of their number.
// Transparent: a table keyed by std::string is searched by std::string_view.
struct KeyedHash {
    using is_transparent = void;
    // Throws std::system_error when the system gives no random bytes for the
    // process's key, on the first call only.
    std::size_t operator()(std::string_view text) const;
};

template <typename Value>
using KeyedMap = std::unordered_map<std::string, Value, KeyedHash, std::equal_to<>>;
using KeyedSet = std::unordered_set<std::string, KeyedHash, std::equal_to<>>;

} // namespace quarn
