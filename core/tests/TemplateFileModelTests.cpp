/*
 * Fixes the stored forms of a template profile and of two enumerations, so that a change to a key,
 * a type rule or a raw text shows up here. Profiles are encoded to JSON, decoded again and
 * compared as whole values, and then damaged one member at a time. The enumerations are turned
 * into text and back, followed by near misses that must give no case.
 */
#include "core/Models/TemplateFileModel.h"

#include <gtest/gtest.h>

namespace quarn {
namespace {

using nlohmann::json;

TEST(TemplateFileModelTest, EncodesAllThreeMembersUnderTheirKeysInNameOrder)
{
    // The empty plugin name has to survive encoding; it is not dropped as if it were missing.
    const TemplateFileModel profile{1, "ileapp", {"callHistory", ""}};
    EXPECT_EQ(profile.toJSON().dump(), R"({"format_version":1,"leapp":"ileapp","plugins":["callHistory",""]})");
    EXPECT_EQ(TemplateFileModel{}.toJSON().dump(), R"({"format_version":0,"leapp":"","plugins":[]})");
}

TEST(TemplateFileModelTest, DecodesWhatItEncodesAndIgnoresOtherMembers)
{
    // The repeated and unsorted plugins would expose a decoder that sorts them or removes
    // duplicates, and -3 shows that the version may be negative.
    const TemplateFileModel profile{-3, "ileapp", {"b", "a", "b"}};
    // This goes through nlohmann's conversion hooks, whereas the lines below call toJSON and
    // fromJSON directly, so both routes are covered.
    EXPECT_EQ(json(profile).get<TemplateFileModel>(), profile);

    auto withExtra = profile.toJSON();
    withExtra["comment"] = {{"nested", true}};
    EXPECT_EQ(TemplateFileModel::fromJSON(withExtra), profile);
}

TEST(TemplateFileModelTest, AMissingNullOrMistypedMemberFailsTheDecoding)
{
    // Each text must stay valid JSON, because a parse error is also a json::exception and would
    // let a row pass without reaching the decoder. The library's own number conversion would turn
    // 1.5 into 1 and wrap the value beyond the signed range, so those rows need a stricter check
    // in the decoder.
    for (const char* broken : {
             R"({"format_version": 1, "plugins": []})",                                // no leapp
             R"({"leapp": "ileapp", "plugins": []})",                                  // no format_version
             R"({"format_version": 1, "leapp": "ileapp"})",                            // no plugins
             R"({"format_version": "1", "leapp": "ileapp", "plugins": []})",           // version as text
             R"({"format_version": 1.5, "leapp": "ileapp", "plugins": []})",           // fraction
             R"({"format_version": true, "leapp": "ileapp", "plugins": []})",          // boolean
             R"({"format_version": 18446744073709551615, "leapp": "ileapp", "plugins": []})", // beyond signed
             R"({"format_version": null, "leapp": "ileapp", "plugins": []})",
             R"({"format_version": 1, "leapp": null, "plugins": []})",
             R"({"format_version": 1, "leapp": 1, "plugins": []})",
             R"({"format_version": 1, "leapp": "ileapp", "plugins": null})",
             R"({"format_version": 1, "leapp": "ileapp", "plugins": "a"})",
             R"({"format_version": 1, "leapp": "ileapp", "plugins": ["a", 2]})",
             R"([1, "ileapp", []])",
         })
        EXPECT_THROW(TemplateFileModel::fromJSON(json::parse(broken)), json::exception) << broken;
}

TEST(AppTypeTest, OnlyTheExactRawValueGivesACase)
{
    for (const auto& [type, text] : {std::pair{AppType::vesk, "QuarnVesk"}, std::pair{AppType::morv, "QuarnMorv"},
                                    std::pair{AppType::tessel, "QuarnTessel"}}) {
        EXPECT_EQ(rawValue(type), text);
        EXPECT_EQ(appTypeFromRawValue(text), type) << text;
    }
    // Other letter case, a trailing space, the enumerator's own name and an empty text are all
    // refused, so nothing is trimmed or folded before the comparison.
    for (const char* other : {"quarnvesk", "QUARNVESK", "QuarnVesk ", "vesk", ""})
        EXPECT_FALSE(appTypeFromRawValue(other)) << other;
}

TEST(ItemSelectionTypeTest, OnlyTheExactRawValueGivesACase)
{
    EXPECT_EQ(rawValue(ItemSelectionType::all), "All items");
    EXPECT_EQ(rawValue(ItemSelectionType::bookmarked), "Bookmarked Items");
    EXPECT_EQ(itemSelectionTypeFromRawValue("All items"), ItemSelectionType::all);
    EXPECT_EQ(itemSelectionTypeFromRawValue("Bookmarked Items"), ItemSelectionType::bookmarked);
    // The two raw texts capitalise their second word differently; the first two entries here swap
    // that and must fail.
    for (const char* other : {"All Items", "Bookmarked items", "all", "bookmarked", ""})
        EXPECT_FALSE(itemSelectionTypeFromRawValue(other)) << other;
}

} // namespace
} // namespace quarn
