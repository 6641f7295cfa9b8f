/*
 * Checks at compile time which types count as a dropdown row, and at run time which icon a row
 * reports. Two sample types meet the concept and four fail it, each for a different lack. The hash
 * specialisations have to stand between the types and the assertions, because a specialisation
 * must be declared before its first use.
 */
#include "core/Models/QuarnDropdownListingModelType.h"

#include <gtest/gtest.h>

namespace quarn {
namespace {

struct PlainOption {
    UUID identity;
    std::string name;
    UUID id() const { return identity; }
    std::string title() const { return name; }
    friend bool operator==(const PlainOption&, const PlainOption&) = default;
};

// Adds just the icon. Identity, title and equality come from the base, the last by conversion to
// PlainOption.
struct OptionWithIcon : PlainOption {
    std::optional<std::string> icon() const { return "folder"; }
};

struct Untitled {
    UUID id() const { return {}; }
    friend bool operator==(const Untitled&, const Untitled&) = default;
};

// Each lacks one requirement of a listed row.
struct NumberedOption {
    int id() const { return 1; }
    std::string title() const { return "Safari"; }
    friend bool operator==(const NumberedOption&, const NumberedOption&) = default;
};

// Has no hash specialisation below, which is the sole reason it is refused.
struct UnhashedOption {
    UUID id() const { return {}; }
    std::string title() const { return "Safari"; }
    friend bool operator==(const UnhashedOption&, const UnhashedOption&) = default;
};

struct IncomparableOption {
    UUID id() const { return {}; }
    std::string title() const { return "Safari"; }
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
    // A constant is enough, since only the presence of a hash is checked. It leaves the missing
    // title as the one reason for refusal.
    std::size_t operator()(const quarn::Untitled&) const noexcept { return 0; }
};
template <>
struct std::hash<quarn::NumberedOption> {
    std::size_t operator()(const quarn::NumberedOption&) const noexcept { return 0; }
};
template <>
struct std::hash<quarn::IncomparableOption> {
    std::size_t operator()(const quarn::IncomparableOption&) const noexcept { return 0; }
};

namespace quarn {
namespace {

static_assert(QuarnDropdownListingModelType<PlainOption>);
static_assert(QuarnDropdownListingModelType<OptionWithIcon>);
// A row needs a UUID identity (a selection is a set of them), a title, a
// hash and equality; without any one of them a type is no row.
static_assert(!QuarnDropdownListingModelType<Untitled>);
static_assert(!QuarnDropdownListingModelType<NumberedOption>);
static_assert(!QuarnDropdownListingModelType<UnhashedOption>);
static_assert(!QuarnDropdownListingModelType<IncomparableOption>);

TEST(QuarnDropdownListingModelTypeTest, AnAdopterWithoutAnIconHasNone)
{
    EXPECT_EQ(listingIcon(PlainOption{UUID(), "Safari"}), std::nullopt);
    // The inner braces initialise the PlainOption base.
    EXPECT_EQ(listingIcon(OptionWithIcon{{UUID(), "Safari"}}), "folder");
}

} // namespace
} // namespace quarn
