#pragma once

#include <cstddef>
#include <optional>

namespace quarn {

// Mixes `value` into `seed`, so that a type's hash can follow several members.
inline void hashCombine(std::size_t& seed, std::size_t value)
{
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// True when the optional holds nothing or an empty collection.
template <typename Collection>
bool isNilOrEmpty(const std::optional<Collection>& collection)
{
    return !collection || collection->empty();
}

template <typename Collection>
bool isNotEmpty(const Collection& collection)
{
    return !collection.empty();
}

} // namespace quarn
