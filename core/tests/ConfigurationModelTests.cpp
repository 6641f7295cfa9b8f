/*
 * Pins down the JSON form of the configuration: seven required members, matched by exact key and
 * type. One complete document is the starting point; tests compare an encoded model with it, or
 * spoil one member and expect decoding to throw. The missing and null cases walk the model's own
 * key list, so they follow a key added there.
 */
#include "core/Models/ConfigurationModel.h"

#include <gtest/gtest.h>

#include <string>

namespace quarn {
namespace {

using nlohmann::json;

// Parses a new value on each call, so a test can erase or overwrite members without touching
// another's copy.
json fullConfiguration()
{
    return json::parse(R"({
        "Examiner Name": "Dana Reyes", "Examiner Phone": "+1 555 0100", "Examiner Email": "dana@example.org",
        "Agency Name": "County Lab", "Agency Address": "1 Main St", "Date Format": "yyyy-MM-dd",
        "Enable Debug": true})");
}

TEST(ConfigurationModelTest, RoundTripsTheSevenMembersUnderTheirExactKeys)
{
    const ConfigurationModel configuration{"Dana Reyes", "+1 555 0100", "dana@example.org", "County Lab",
                                           "1 Main St",  "yyyy-MM-dd",  true};
    const json encoded = configuration.toJSON();
    // Compares parsed values, not text, so neither spacing nor the order of members matters here.
    EXPECT_EQ(encoded, fullConfiguration());

    const auto decoded = encoded.get<ConfigurationModel>();
    EXPECT_EQ(decoded.examinerName, "Dana Reyes");
    EXPECT_EQ(decoded.examinerPhone, "+1 555 0100");
    EXPECT_EQ(decoded.examinerEmail, "dana@example.org");
    EXPECT_EQ(decoded.agencyName, "County Lab");
    EXPECT_EQ(decoded.agencyAddress, "1 Main St");
    EXPECT_EQ(decoded.dateFormat, "yyyy-MM-dd");
    EXPECT_TRUE(decoded.enableDebug);
}

TEST(ConfigurationModelTest, EmptyTextsAreValuesAndExtraMembersAreDropped)
{
    auto empty = json::parse(R"({"Examiner Name": "", "Examiner Phone": "", "Examiner Email": "", "Agency Name": "",
                                 "Agency Address": "", "Date Format": "", "Enable Debug": false, "Notes": "x"})");
    const auto decoded = ConfigurationModel::fromJSON(empty);
    EXPECT_EQ(decoded.examinerName, "");
    EXPECT_FALSE(decoded.enableDebug);
    // With the unknown member gone from the input, equality shows that decoding dropped it and
    // that encoding does not bring it back.
    empty.erase("Notes");
    EXPECT_EQ(decoded.toJSON(), empty);
}

TEST(ConfigurationModelTest, EveryMissingNullOrMistypedMemberFailsNamingIt)
{
    for (const auto key : ConfigurationModel::allCodingKeys) {
        const std::string name(rawValue(key));
        auto missing = fullConfiguration();
        missing.erase(name);
        // A plain try block, because the message must be looked at too: it has to contain the key,
        // so that a user can tell which member is wrong.
        try {
            ConfigurationModel::fromJSON(missing);
            ADD_FAILURE() << "decoded without " << name;
        } catch (const json::out_of_range& error) {
            EXPECT_NE(std::string(error.what()).find(name), std::string::npos) << error.what();
        }

        // A null member is present, so it fails as a wrong type and not as a missing key.
        auto null = fullConfiguration();
        null[name] = nullptr;
        EXPECT_THROW(ConfigurationModel::fromJSON(null), json::type_error) << name;
    }

    struct Mistyped {
        const char* key;
        json value;
    };
    // Nothing is coerced: the text "true" and the number 1 are no booleans, and the number 5550100
    // is no phone text.
    for (const auto& [key, value] : {Mistyped{"Enable Debug", "true"}, Mistyped{"Enable Debug", 1},
                                     Mistyped{"Examiner Phone", 5550100}, Mistyped{"Date Format", false},
                                     Mistyped{"Agency Name", json::object()}}) {
        auto mistyped = fullConfiguration();
        mistyped[key] = value;
        try {
            ConfigurationModel::fromJSON(mistyped);
            ADD_FAILURE() << "decoded " << key << " = " << value.dump();
        } catch (const json::type_error& error) {
            EXPECT_NE(std::string(error.what()).find(key), std::string::npos) << error.what();
        }
    }
    // Something other than an object fails as a wrong type, before the lookup of a key could
    // report it missing.
    EXPECT_THROW(ConfigurationModel::fromJSON(json::array()), json::type_error);
}

TEST(ConfigurationModelTest, KeysMatchOnlyTheirExactText)
{
    // The document still has seven members with usable values, so only the spelling of one key can
    // make it fail.
    auto lowerCase = fullConfiguration();
    lowerCase.erase("Date Format");
    lowerCase["date format"] = "yyyy";
    EXPECT_THROW(ConfigurationModel::fromJSON(lowerCase), json::out_of_range);

    for (const auto key : ConfigurationModel::allCodingKeys)
        EXPECT_EQ(configurationCodingKeyFromRawValue(rawValue(key)), key);
    // Near misses: a member's name in code, a doubled space, a dropped space, lower case and no
    // text at all.
    for (const char* other : {"examinerName", "Examiner  Name", "EnableDebug", "enable debug", ""})
        EXPECT_FALSE(configurationCodingKeyFromRawValue(other)) << other;
}

} // namespace
} // namespace quarn
