/*
 * Checks that BoolComparator gives the right three-way result in both directions, can be handed to
 * a standard sort, and has equality and a hash that follow its sort order.
 */
#include "core/Utils/BoolComparator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace quarn {
namespace {

TEST(BoolComparatorTest, ComparesFalseBeforeTrueAndTheOtherWayInReverse)
{
    const BoolComparator forward;
    const BoolComparator reverse{SortOrder::reverse};
    EXPECT_EQ(forward.compare(false, true), std::strong_ordering::less);
    EXPECT_EQ(forward.compare(true, false), std::strong_ordering::greater);
    EXPECT_EQ(reverse.compare(false, true), std::strong_ordering::greater);
    EXPECT_EQ(reverse.compare(true, false), std::strong_ordering::less);
    // Reversing must leave ties alone, or equal values would count as ordered.
    for (bool value : {false, true}) {
        EXPECT_EQ(forward.compare(value, value), std::strong_ordering::equal);
        EXPECT_EQ(reverse.compare(value, value), std::strong_ordering::equal);
    }

    std::array values{false, true, false};
    // The sort calls the comparator as a predicate, which has to answer false for equal values to
    // be a valid strict ordering.
    std::ranges::stable_sort(values, forward);
    EXPECT_EQ(values, (std::array{false, false, true}));
    std::ranges::stable_sort(values, reverse);
    EXPECT_EQ(values, (std::array{true, false, false}));

    EXPECT_NE(forward, reverse);
    // Equal objects must hash alike for unordered containers to work.
    EXPECT_EQ(std::hash<BoolComparator>{}(forward), std::hash<BoolComparator>{}(BoolComparator{}));
    EXPECT_NE(std::hash<BoolComparator>{}(forward), std::hash<BoolComparator>{}(reverse))
        << "the hash is over the order";
}

} // namespace
} // namespace quarn
