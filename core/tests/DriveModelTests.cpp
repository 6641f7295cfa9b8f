/*
 * Checks how DriveModel is read from JSON and written back. Each test starts from an object with
 * just the required keys and then adds, removes or mistypes some of them. The id stands apart from
 * the other fields: it is made anew on each read, so two models read from the same data are not
 * equal.
 */
#include "core/Models/DriveModel.h"

#include <gtest/gtest.h>

#include <set>

namespace quarn {
namespace {

using nlohmann::json;

json minimalDrive()
{
    // The url is percent-encoded here, while the model hands out the decoded path.
    return json{{"name", "QUARN Tessel Data"}, {"url", "file:///Volumes/QUARN%20Tessel%20Data"},
                {"isRemovable", true},        {"isLocal", true},
                {"isInternal", false},        {"isEncrypted", false},
                {"isBootVolume", false}};
}

std::set<std::string> keysOf(const json& object)
{
    std::set<std::string> keys;
    for (const auto& [key, value] : object.items())
        keys.insert(key);
    return keys;
}

TEST(DriveModelTest, LeavesAbsentOptionalsOut)
{
    const auto drive = DriveModel::fromJSON(minimalDrive());
    EXPECT_EQ(drive.url(), "/Volumes/QUARN Tessel Data");
    // The id appears although the input had none, while optional fields without a value are left
    // out instead of being written as null.
    EXPECT_EQ(keysOf(drive.toJSON()), (std::set<std::string>{"id", "name", "url", "isRemovable", "isLocal",
                                                              "isInternal", "isEncrypted", "isBootVolume"}));
    EXPECT_EQ(drive.toJSON()["url"], "file:///Volumes/QUARN%20Tessel%20Data");
}

TEST(DriveModelTest, RoundTripKeepsTheFieldsButMakesANewIdentity)
{
    auto full = minimalDrive();
    full["uuid"] = "8A2F1C3E-0000-4000-8000-000000000001";
    full["typeName"] = "apfs";
    full["subtype"] = 1;
    full["creationDate"] = 725000000.5;
    // A malformed id does no harm because the id in the input is not used; the unknown key is
    // ignored as well.
    full["id"] = "not a uuid at all";
    full["unknownKey"] = 42;

    const auto first = DriveModel::fromJSON(full);
    const auto second = DriveModel::fromJSON(first.toJSON());
    EXPECT_NE(first, second);
    EXPECT_NE(first.id(), second.id());
    auto firstJSON = first.toJSON();
    auto secondJSON = second.toJSON();
    // The ids differ by design, so they are taken out before the remaining fields are compared.
    firstJSON.erase("id");
    secondJSON.erase("id");
    EXPECT_EQ(firstJSON, secondJSON);
    EXPECT_EQ(firstJSON["creationDate"], 725000000.5);
    EXPECT_EQ(firstJSON["subtype"], 1);

    // A copy keeps the id, so it stays equal to its source and has the same hash.
    const auto copy = first;
    EXPECT_EQ(copy, first);
    EXPECT_EQ(std::hash<DriveModel>{}(copy), std::hash<DriveModel>{}(first));
}

TEST(DriveModelTest, MissingOrMistypedRequiredKeysFail)
{
    auto withoutBoot = minimalDrive();
    withoutBoot.erase("isBootVolume");
    auto localAsText = minimalDrive();
    // Text is not converted to a boolean, so "true" in quotes fails like a missing key.
    localAsText["isLocal"] = "true";
    auto urlAsNumber = minimalDrive();
    urlAsNumber["url"] = 7;
    for (const auto& broken : {withoutBoot, localAsText, urlAsNumber})
        EXPECT_THROW(DriveModel::fromJSON(broken), json::exception) << broken.dump();

    auto nullUuid = minimalDrive();
    // For an optional key null counts as absent and does not fail.
    nullUuid["uuid"] = nullptr;
    EXPECT_FALSE(nullUuid.get<DriveModel>().uuid().has_value());
}

} // namespace
} // namespace quarn
