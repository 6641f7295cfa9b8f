#include "core/Models/QuarnDropdownListingModelType.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace quarn {
namespace {

struct PlainOption {
    UUID identity;
    std::string name;
    UUID id() const { return identity; }
    std::string title() const { return name; }
    friend bool operator==(const PlainOption&, const PlainOption&) = default;
};

struct OptionWithIcon : PlainOption {
    std::optional<std::string> icon() const { return "folder"; }
};

struct Untitled {
    UUID id() const { return {}; }
    friend bool operator==(const Untitled&, const Untitled&) = default;
};

} // namespace
} // namespace quarn

template <>
struct std::hash<quarn::PlainOption> {
    std::size_t operator()(const quarn::PlainOption& option) const noexcept { return std::hash<quarn::UUID>{}(option.id()); }
};
template <>
struct std::hash<quarn::OptionWithIcon> : std::hash<quarn::PlainOption> {};
template <>
struct std::hash<quarn::Untitled> {
    std::size_t operator()(const quarn::Untitled&) const noexcept { return 0; }
};

namespace quarn {
namespace {

static_assert(QuarnDropdownListingModelType<PlainOption>);
static_assert(QuarnDropdownListingModelType<OptionWithIcon>);
static_assert(!QuarnDropdownListingModelType<Untitled>);

TEST(QuarnDropdownListingModelTypeTest, AnAdopterWithoutAnIconHasNone)
{
    EXPECT_EQ(listingIcon(PlainOption{UUID(), "Safari"}), std::nullopt);
    EXPECT_EQ(listingIcon(OptionWithIcon{{UUID(), "Safari"}}), "folder");
}

TEST(QuarnDropdownListingModelTypeTest, IdentitiesKeySetsOfSelections)
{
    const PlainOption first{UUID(), "Safari"};
    const PlainOption copy = first;
    const PlainOption other{UUID(), "Safari"};
    EXPECT_EQ(copy.id(), first.id());
    EXPECT_NE(other.id(), first.id());

    const std::unordered_set<UUID> selection{first.id(), copy.id(), other.id()};
    EXPECT_EQ(selection.size(), 2u);
    EXPECT_TRUE(first.id() < other.id() || other.id() < first.id());
}

} // namespace
} // namespace quarn
