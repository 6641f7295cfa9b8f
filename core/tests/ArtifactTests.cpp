#include "core/Models/Artifact.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quarn {
namespace {

using nlohmann::json;
using Texts = std::vector<std::string>;

// The smallest definition that decodes, with one extra member.
Artifact decodedWith(const char* key, const json& value)
{
    json object{{"name", "Safari History"}};
    object[key] = value;
    return Artifact::fromJSON(object);
}

TEST(ArtifactTest, DecodesEveryMemberUnderItsOwnKey)
{
    const auto artifact = Artifact::fromJSON(json::parse(R"({
        "name": "Safari History", "description": "Visited pages", "author": "QUARN", "version": "1.2",
        "date": "2024-03-01", "requirements": "macOS 14", "category": "Browsers", "notes": "none",
        "paths": ["*/History.db", "*/History.db-wal"], "output_types": ["html", "tsv"],
        "artifact_icon": "safari", "function": "get_safari_history", "fileName": "safari.py",
        "key": "safariHistory", "isVolatile": true, "parentKey": "ignored", "unlisted": 7})"));

    const Artifact expected("Safari History", "Visited pages", "QUARN", "1.2", "2024-03-01", "macOS 14", "Browsers",
                            "none", Texts{"*/History.db", "*/History.db-wal"}, AnyCodable{}, "safari",
                            "get_safari_history", "safari.py", "safariHistory", true, std::nullopt);
    EXPECT_EQ(artifact, expected);
}

TEST(ArtifactTest, OnlyTheExactKeySpellingsAreRead)
{
    const auto artifact = Artifact::fromJSON(json::parse(R"({
        "name": "n", "outputTypes": {}, "artifactIcon": "i", "file_name": "f.py", "is_volatile": true})"));
    EXPECT_FALSE(artifact.outputTypes());
    EXPECT_FALSE(artifact.artifactIcon());
    EXPECT_FALSE(artifact.fileName());
    EXPECT_FALSE(artifact.isVolatile());
}

TEST(ArtifactTest, ANameThatIsMissingOrNotTextFailsTheDecoding)
{
    for (const auto& object : {json::parse(R"({"key": "k"})"), json::parse(R"({"name": 3})"),
                               json::parse(R"({"name": null})"), json::parse(R"({"name": ["n"]})"),
                               json::parse(R"(["name", "n"])"), json(nullptr)})
        EXPECT_THROW(Artifact::fromJSON(object), json::exception) << object.dump();
}

TEST(ArtifactTest, TextMembersOfAnotherTypeAreAbsentWithoutFailing)
{
    const auto artifact = Artifact::fromJSON(json::parse(R"({
        "name": "n", "description": false, "author": null, "version": 2, "date": [], "requirements": {},
        "category": 1.5, "notes": null, "artifact_icon": 0, "function": true, "fileName": ["a"], "key": 12})"));
    const Artifact expected("n", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                            std::nullopt, Texts{}, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                            std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(artifact, expected);
}

TEST(ArtifactTest, PathsAreAlwaysPresentAfterDecoding)
{
    const struct {
        const char* member; // the JSON value of "paths", or nullptr for no member
        Texts paths;
    } cases[] = {
        {R"(["/a", "/b"])", {"/a", "/b"}},
        {R"("/a")", {"/a"}},
        {R"("")", {""}},
        {R"([])", {}},
        {R"(["/a", 1])", {}},
        {R"([null])", {}},
        {"null", {}},
        {"7", {}},
        {R"({"path": "/a"})", {}},
        {nullptr, {}},
    };
    for (const auto& [member, paths] : cases) {
        json object{{"name", "n"}};
        if (member)
            object["paths"] = json::parse(member);
        const auto artifact = Artifact::fromJSON(object);
        ASSERT_TRUE(artifact.paths()) << object.dump();
        EXPECT_EQ(*artifact.paths(), paths) << object.dump();
    }
}

TEST(ArtifactTest, OutputTypesIsPresentWheneverItsKeyIs)
{
    for (const auto& value : {json(nullptr), json::object(), json::array(), json("html"), json(0), json(false)})
        EXPECT_EQ(decodedWith("output_types", value).outputTypes(), AnyCodable{}) << value.dump();
    EXPECT_FALSE(Artifact::fromJSON(json{{"name", "n"}}).outputTypes());
}

TEST(ArtifactTest, IsVolatileIsTakenOnlyFromAJSONBoolean)
{
    EXPECT_EQ(decodedWith("isVolatile", true).isVolatile(), true);
    EXPECT_EQ(decodedWith("isVolatile", false).isVolatile(), false);
    for (const auto& value : {json("true"), json(1), json(nullptr)})
        EXPECT_FALSE(decodedWith("isVolatile", value).isVolatile()) << value.dump();
}

TEST(ArtifactTest, TheAllFieldsConstructorKeepsEachFieldAndOnlyTheNameChanges)
{
    Artifact artifact("Unified Logs", "d", "a", "v", "2024", "r", "System", "n", std::nullopt, std::nullopt, "icon",
                      "f", "logs.py", "unifiedLogs", false, "system");
    EXPECT_EQ(artifact.description(), "d");
    EXPECT_EQ(artifact.author(), "a");
    EXPECT_EQ(artifact.version(), "v");
    EXPECT_EQ(artifact.date(), "2024");
    EXPECT_EQ(artifact.requirements(), "r");
    EXPECT_EQ(artifact.category(), "System");
    EXPECT_EQ(artifact.notes(), "n");
    EXPECT_FALSE(artifact.paths());
    EXPECT_FALSE(artifact.outputTypes());
    EXPECT_EQ(artifact.artifactIcon(), "icon");
    EXPECT_EQ(artifact.function(), "f");
    EXPECT_EQ(artifact.fileName(), "logs.py");
    EXPECT_EQ(artifact.key(), "unifiedLogs");
    EXPECT_EQ(artifact.isVolatile(), false);
    EXPECT_EQ(artifact.parentKey(), "system");

    artifact.setName("Renamed");
    EXPECT_EQ(artifact.name(), "Renamed");
}

TEST(AnyCodableTest, AcceptsAnyValueAndEncodesAnEmptyObject)
{
    for (const auto& value : {json::parse(R"({"a": [1, {"b": null}]})"), json::array({1, "x"}), json("text"),
                              json(-4.5), json(true), json(nullptr)})
        EXPECT_EQ(value.get<AnyCodable>().toJSON(), json::object()) << value.dump();
    EXPECT_EQ(json(AnyCodable{}).dump(), "{}");
}

json simpleArtifactObject()
{
    return json::parse(R"({"function": "get_calls", "paths": ["*/CallHistory.storedata"], "category": "Calls",
                           "pluginName": "Call History", "fileName": "callHistory.py"})");
}

TEST(SimpleArtifactTest, DecodesAndEncodesTheFiveMembersInFieldOrder)
{
    const auto artifact = SimpleArtifact::fromJSON(simpleArtifactObject());
    EXPECT_EQ(artifact.fileName(), "callHistory.py");
    EXPECT_EQ(artifact.pluginName(), "Call History");
    EXPECT_EQ(artifact.category(), "Calls");
    EXPECT_EQ(artifact.paths(), Texts{"*/CallHistory.storedata"});
    EXPECT_EQ(artifact.function(), "get_calls");

    EXPECT_EQ(artifact.toJSON().dump(), R"({"fileName":"callHistory.py","pluginName":"Call History",)"
                                        R"("category":"Calls","paths":["*/CallHistory.storedata"],)"
                                        R"("function":"get_calls"})");
    EXPECT_EQ(SimpleArtifact::fromJSON(json::parse(artifact.toJSON().dump())), artifact);
}

TEST(SimpleArtifactTest, EveryMemberIsRequiredWithItsType)
{
    for (const char* key : {"fileName", "pluginName", "category", "paths", "function"}) {
        auto missing = simpleArtifactObject();
        missing.erase(key);
        EXPECT_THROW(SimpleArtifact::fromJSON(missing), json::exception) << key;
        auto null = simpleArtifactObject();
        null[key] = nullptr;
        EXPECT_THROW(SimpleArtifact::fromJSON(null), json::exception) << key;
    }
    auto mixedPaths = simpleArtifactObject();
    mixedPaths["paths"] = json::array({"/a", 1});
    auto onePath = simpleArtifactObject();
    onePath["paths"] = "/a";
    auto numericCategory = simpleArtifactObject();
    numericCategory["category"] = 3;
    for (const auto& broken : {mixedPaths, onePath, numericCategory})
        EXPECT_THROW(SimpleArtifact::fromJSON(broken), json::exception) << broken.dump();
}

} // namespace
} // namespace quarn
