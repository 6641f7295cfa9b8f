#pragma once

#include <compare>
#include <cstddef>
#include <functional>

namespace quarn {

// The direction of a sort.
enum class SortOrder { forward, reverse };

// Sorts Booleans: false before true in forward order, true first in reverse.
// compare() answers as a three-way comparison (less is ascending); the call
// operator is a strict weak ordering for std::sort and friends.
struct BoolComparator {
    SortOrder order = SortOrder::forward;

    std::strong_ordering compare(bool first, bool second) const
    {
        const std::strong_ordering forward = first <=> second;
        return order == SortOrder::forward ? forward : 0 <=> forward;
    }

    bool operator()(bool first, bool second) const { return compare(first, second) < 0; }

    friend bool operator==(const BoolComparator&, const BoolComparator&) = default;
};

} // namespace quarn

template <>
struct std::hash<quarn::BoolComparator> {
    std::size_t operator()(const quarn::BoolComparator& comparator) const noexcept
    {
        return static_cast<std::size_t>(comparator.order);
    }
};
