/*
 * Pins down how artifact definitions are decoded from several JSON shapes, flattened into one list
 * and grouped by category. Artifact is lenient, turning mistyped optional members into absent or
 * empty values, whereas SimpleArtifact and the required members of MacArtifact throw. The tests
 * mostly compare whole artifacts built with the sixteen-argument constructor, so an unexpected
 * value in any field fails them. The flattening tests also read the shared log, through a fixture
 * that remembers where it stood when the test began.
 */
#include "core/Models/Artifact.h"
#include "core/tests/CapturedLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quarn {
namespace {

using nlohmann::json;
using Texts = std::vector<std::string>;

// The smallest definition that decodes, with one extra member.
Artifact decodedWith(const char* key, const json& value)
{
    // A brace pair that begins with text makes the JSON library build an object here, not an
    // array. The key is then assigned, so passing "name" would replace the default name.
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

    // The arguments go by position, and many neighbours are optional texts, so a swapped pair
    // would still compile. The order is name, description, author, version, date, requirements,
    // category, notes, paths, output types, icon, function, file name, key, volatile flag, parent
    // key. The last is absent although the JSON has a "parentKey", and the unlisted member is
    // passed over.
    const Artifact expected("Safari History", "Visited pages", "QUARN", "1.2", "2024-03-01", "macOS 14", "Browsers",
                            "none", Texts{"*/History.db", "*/History.db-wal"}, AnyCodable{}, "safari",
                            "get_safari_history", "safari.py", "safariHistory", true, std::nullopt);
    EXPECT_EQ(artifact, expected);
}

TEST(ArtifactTest, OnlyTheExactKeySpellingsAreRead)
{
    // These are near misses of output_types, artifact_icon, fileName and isVolatile. Each value
    // has a type the right key would accept, so only the spelling can explain the absence.
    const auto artifact = Artifact::fromJSON(json::parse(R"({
        "name": "n", "outputTypes": {}, "artifactIcon": "i", "file_name": "f.py", "is_volatile": true})"));
    EXPECT_FALSE(artifact.outputTypes());
    EXPECT_FALSE(artifact.artifactIcon());
    EXPECT_FALSE(artifact.fileName());
    EXPECT_FALSE(artifact.isVolatile());
}

TEST(ArtifactTest, ANameThatIsMissingOrNotTextFailsTheDecoding)
{
    // Besides a bad name, the list holds two roots that are not objects. The array is parsed from
    // text because the same pair written in braces could become an object with the member "name".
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
    // The paths are an empty list and not absent, although the JSON has no "paths" at all; the
    // other optional fields are absent.
    const Artifact expected("n", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                            std::nullopt, Texts{}, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                            std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(artifact, expected);
}

TEST(ArtifactTest, PathsAreAlwaysPresentAfterDecoding)
{
    // One text becomes a list of one, even when it is empty. A list with a single element that is
    // not text gives an empty list, so "/a" is not rescued from ["/a", 1].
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
        // The pointer separates two cases: "null" puts a JSON null under the key, while nullptr
        // leaves the key out.
        if (member)
            object["paths"] = json::parse(member);
        const auto artifact = Artifact::fromJSON(object);
        // Stops the test here, since the next line dereferences the optional.
        ASSERT_TRUE(artifact.paths()) << object.dump();
        EXPECT_EQ(*artifact.paths(), paths) << object.dump();
    }
}

TEST(ArtifactTest, OutputTypesIsPresentWheneverItsKeyIs)
{
    // Even null counts as present. The expected value is the same for all six inputs because
    // AnyCodable does not distinguish what it was decoded from.
    for (const auto& value : {json(nullptr), json::object(), json::array(), json("html"), json(0), json(false)})
        EXPECT_EQ(decodedWith("output_types", value).outputTypes(), AnyCodable{}) << value.dump();
    EXPECT_FALSE(Artifact::fromJSON(json{{"name", "n"}}).outputTypes());
}

TEST(ArtifactTest, IsVolatileIsTakenOnlyFromAJSONBoolean)
{
    EXPECT_EQ(decodedWith("isVolatile", true).isVolatile(), true);
    // Comparing with false demands a value that is present and false; an absent one would not be
    // equal.
    EXPECT_EQ(decodedWith("isVolatile", false).isVolatile(), false);
    // Here the check is on the optional itself, so it passes only when no value was stored. The
    // text "true" and the number 1 are not converted.
    for (const auto& value : {json("true"), json(1), json(nullptr)})
        EXPECT_FALSE(decodedWith("isVolatile", value).isVolatile()) << value.dump();
}

TEST(ArtifactTest, TheAllFieldsConstructorKeepsEachFieldAndOnlyTheNameChanges)
{
    // The text arguments all differ from one another, so a constructor that crossed two fields
    // would be caught by the getters below. Paths and output types are passed as absent and must
    // stay so, unlike after decoding, where paths are filled in.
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
    // The flag is optional, so this asks for a stored false and not merely for no value.
    EXPECT_EQ(artifact.isVolatile(), false);
    EXPECT_EQ(artifact.parentKey(), "system");

    artifact.setName("Renamed");
    EXPECT_EQ(artifact.name(), "Renamed");
}

TEST(AnyCodableTest, AcceptsAnyValueAndEncodesAnEmptyObject)
{
    // Decoding accepts each kind of JSON value and encoding gives an empty object back, so a round
    // trip through AnyCodable loses the content.
    for (const auto& value : {json::parse(R"({"a": [1, {"b": null}]})"), json::array({1, "x"}), json("text"),
                              json(-4.5), json(true), json(nullptr)})
        EXPECT_EQ(value.get<AnyCodable>().toJSON(), json::object()) << value.dump();
    // This goes through the library's own conversion to JSON, where the loop above calls toJSON
    // directly.
    EXPECT_EQ(json(AnyCodable{}).dump(), "{}");
}

json simpleArtifactObject()
{
    // nlohmann::json keeps members sorted by name, so "category" comes first whatever order is
    // written here. The field order expected of the encoder therefore cannot come from this input.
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

    // Compared as text because comparing JSON objects could hide a wrong member order. The
    // expected order is neither alphabetical nor that of the helper.
    EXPECT_EQ(artifact.toJSON().dump(), R"({"fileName":"callHistory.py","pluginName":"Call History",)"
                                        R"("category":"Calls","paths":["*/CallHistory.storedata"],)"
                                        R"("function":"get_calls"})");
    // Dumping and parsing again sorts the members by name, which must make no difference to
    // decoding.
    EXPECT_EQ(SimpleArtifact::fromJSON(json::parse(artifact.toJSON().dump())), artifact);
}

TEST(SimpleArtifactTest, EveryMemberIsRequiredWithItsType)
{
    for (const char* key : {"fileName", "pluginName", "category", "paths", "function"}) {
        // Both copies are made afresh in each round, so exactly one member is wrong at a time. A
        // null is refused just like an absent key.
        auto missing = simpleArtifactObject();
        missing.erase(key);
        EXPECT_THROW(SimpleArtifact::fromJSON(missing), json::exception) << key;
        auto null = simpleArtifactObject();
        null[key] = nullptr;
        EXPECT_THROW(SimpleArtifact::fromJSON(null), json::exception) << key;
    }
    // Artifact would turn this list into an empty one and a single text into a list of one;
    // SimpleArtifact throws for both.
    auto mixedPaths = simpleArtifactObject();
    mixedPaths["paths"] = json::array({"/a", 1});
    auto onePath = simpleArtifactObject();
    onePath["paths"] = "/a";
    auto numericCategory = simpleArtifactObject();
    numericCategory["category"] = 3;
    for (const auto& broken : {mixedPaths, onePath, numericCategory})
        EXPECT_THROW(SimpleArtifact::fromJSON(broken), json::exception) << broken.dump();
}


TEST(FlexibleArtefactTest, TakesOneTextOrAListOfTextsAndNothingElse)
{
    // A list is taken whole or not at all: ["/a", 2] gives no values instead of "/a". Other types
    // give an empty list too, without an exception.
    const struct {
        const char* value;
        Texts values;
    } cases[] = {
        {R"("/Library/Preferences")", {"/Library/Preferences"}},
        {R"(["/a", "/b"])", {"/a", "/b"}},
        {"[]", {}},
        {R"(["/a", 2])", {}},
        {"2", {}},
        {"true", {}},
        {R"({"path": "/a"})", {}},
    };
    for (const auto& [value, values] : cases)
        EXPECT_EQ(FlexibleArtefact::fromJSON(json::parse(value)).values, values) << value;
}

json macPlugin()
{
    // The base plugin for the tests below, which change one part of their own copy. It has no
    // sub-plugins and gives its path as one text.
    return json::parse(R"({"P_NAME": "Safari", "P_KEY": "safari", "P_VERSION": "2.0", "P_DESCRIPTION": "Browser",
                           "IS_VOLATILE": false, "SUB-PLUGINS": [], "P_ARTIFACT": "/Users/*/Library/Safari"})");
}

TEST(MacArtifactTest, APluginWithoutSubPluginsIsOneArtifact)
{
    // The plugin's name serves as name, category and icon, and its key as both key and parent key.
    // A lone plugin is thus its own parent.
    const Artifact expected("Safari", "Browser", std::nullopt, "2.0", std::nullopt, std::nullopt, "Safari",
                            std::nullopt, Texts{"/Users/*/Library/Safari"}, std::nullopt, "Safari", std::nullopt,
                            std::nullopt, "safari", false, "safari");
    EXPECT_EQ(MacArtifact::fromJSON(macPlugin()).allArtifacts(), std::vector{expected});
}

TEST(MacArtifactTest, SubPluginsEachBecomeAnArtifactUnderThePlugin)
{
    auto plugin = macPlugin();
    // Set to true, unlike the helper's value, so that the flag seen on both artifacts must come
    // from the plugin.
    plugin["IS_VOLATILE"] = true;
    plugin["SUB-PLUGINS"] = json::parse(R"([
        {"KEY": "safariHistory", "NAME": "History", "DESCRIPTION": "Visits", "ARTEFACT": ["/h.db", "/h.db-wal"]},
        {"KEY": "safariTabs", "NAME": "Tabs", "DESCRIPTION": "Open tabs", "ARTEFACT": null}])");

    // With sub-plugins present the plugin yields no artifact of its own. Each sub-plugin supplies
    // name, description, paths and key, and takes category, icon, volatile flag and parent key
    // from the plugin. The version is not passed down, nor is the plugin's path: "Tabs" has a null
    // ARTEFACT and ends up without paths.
    const std::vector<Artifact> expected{
        Artifact("History", "Visits", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "Safari", std::nullopt,
                 Texts{"/h.db", "/h.db-wal"}, std::nullopt, "Safari", std::nullopt, std::nullopt, "safariHistory",
                 true, "safari"),
        Artifact("Tabs", "Open tabs", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "Safari", std::nullopt,
                 std::nullopt, std::nullopt, "Safari", std::nullopt, std::nullopt, "safariTabs", true, "safari")};
    EXPECT_EQ(MacArtifact::fromJSON(plugin).allArtifacts(), expected);
}

TEST(MacArtifactTest, ThePluginPathsMayBeOneTextAListOrAbsent)
{
    // The argument is a pointer so that a null pointer can mean no P_ARTIFACT at all, while a
    // pointer to a JSON null means the key is there with a null value.
    const auto pathsWith = [](const json* artefact) {
        auto plugin = macPlugin();
        plugin.erase("P_ARTIFACT");
        if (artefact)
            plugin["P_ARTIFACT"] = *artefact;
        // With no sub-plugins one artifact is expected; at() throws if the list is empty, where an
        // index would be undefined.
        return MacArtifact::fromJSON(plugin).allArtifacts().at(0).paths();
    };
    const json text = "/a", list = json::array({"/a"}), number = 4, null = nullptr;
    EXPECT_EQ(pathsWith(&text), Texts{"/a"});
    EXPECT_EQ(pathsWith(&list), Texts{"/a"});
    // A number gives paths that are present but empty, while a null or an absent key gives no
    // paths. Callers can tell the two apart.
    EXPECT_EQ(pathsWith(&number), Texts{});
    EXPECT_FALSE(pathsWith(&null));
    EXPECT_FALSE(pathsWith(nullptr));
}

TEST(MacArtifactTest, AMissingOrMistypedRequiredMemberFailsTheEntry)
{
    for (const char* key : {"P_NAME", "P_KEY", "P_VERSION", "P_DESCRIPTION", "IS_VOLATILE", "SUB-PLUGINS"}) {
        auto missing = macPlugin();
        missing.erase(key);
        EXPECT_THROW(MacArtifact::fromJSON(missing), json::exception) << key;
    }
    // The first two break a member of the plugin itself. The others break a sub-plugin, one
    // lacking its DESCRIPTION and one with a number as KEY, and that is enough to fail the whole
    // plugin.
    const json mistyped[] = {json{{"IS_VOLATILE", "true"}}, json{{"SUB-PLUGINS", "none"}},
                             json{{"SUB-PLUGINS", {{{"KEY", "k"}, {"NAME", "n"}}}}},
                             json{{"SUB-PLUGINS", {{{"KEY", 1}, {"NAME", "n"}, {"DESCRIPTION", "d"}}}}}};
    for (const auto& change : mistyped) {
        auto plugin = macPlugin();
        // update() replaces the members named in the change and keeps the rest, so the plugin
        // stays valid apart from that one.
        plugin.update(change);
        EXPECT_THROW(MacArtifact::fromJSON(plugin), json::exception) << change.dump();
    }
}

// Gives the flattening tests a view of only their own log output. The captured log is shared and
// keeps growing, so its length is stored when the fixture is built, which GoogleTest does anew for
// each test, and the text before that point is cut off.
class FlattenArtifactsTest : public ::testing::Test {
protected:
    // What the test has logged so far.
    std::string logged() const { return quarn::testing::capturedLog().substr(logBefore); }

    // The artifacts ordered by key: the order of the members is not defined.
    static std::vector<Artifact> byKey(std::vector<Artifact> artifacts)
    {
        // An artifact without a key sorts as an empty text, ahead of the others.
        std::ranges::sort(artifacts, {}, [](const Artifact& artifact) { return artifact.key().value_or(""); });
        return artifacts;
    }

    const std::size_t logBefore = quarn::testing::capturedLog().size();
};

TEST_F(FlattenArtifactsTest, DefinitionsAndTriplesBecomeArtifactsOfTheirFileAndKey)
{
    // Holds both accepted forms, an object definition and a list of three. The file name and key
    // come from the surrounding object, so "other.py" and "otherKey" are overridden.
    const auto artifacts = flattenArtifacts(R"({
        "calls.py": {
            "callHistory": {"name": "Call History", "category": "Calls", "paths": "*/CallHistory.storedata",
                            "fileName": "other.py", "key": "otherKey", "isVolatile": true, "output_types": "all"},
            "recents": ["Calls", ["*/recents.db"], "get_recents"]
        },
        "notes.py": {"notes": ["Notes", null, "get_notes"]},
        "readme.txt": "not a plugin file"
    })");

    // Listed in key order to match byKey: callHistory, notes, recents. For a triple, the first
    // element is the category, the last the function, and its key serves as the name; the middle
    // element is dropped, so the paths of "recents" are absent. The definition loses its
    // isVolatile flag.
    const std::vector<Artifact> expected{
        Artifact("Call History", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "Calls",
                 std::nullopt, Texts{"*/CallHistory.storedata"}, AnyCodable{}, std::nullopt, std::nullopt,
                 "calls.py", "callHistory", std::nullopt, std::nullopt),
        Artifact("notes", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "Notes",
                 std::nullopt, std::nullopt, std::nullopt, std::nullopt, "get_notes", "notes.py", "notes",
                 std::nullopt, std::nullopt),
        Artifact("recents", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "Calls",
                 std::nullopt, std::nullopt, std::nullopt, std::nullopt, "get_recents", "calls.py", "recents",
                 std::nullopt, std::nullopt)};
    EXPECT_EQ(byKey(artifacts), expected);
    // An entry such as "readme.txt", whose value is not an object, is passed over without a log
    // line.
    EXPECT_EQ(logged(), "");
}

TEST_F(FlattenArtifactsTest, BadEntriesAreLoggedAndLeftOutWhileTheirSiblingsStay)
{
    ::testing::internal::CaptureStdout();
    // One entry has no name, one is correct, and four have the wrong shape: two elements, four
    // elements, a number as function, and a bare text. The 0 in the middle of "good" does no harm,
    // as that element is not used.
    const auto artifacts = flattenArtifacts(R"({"a.py": {
        "nameless": {"category": "Calls"},
        "good": ["Calls", 0, "get_good"],
        "pair": ["Calls", "get_pair"],
        "quad": ["Calls", 0, "get_quad", 1],
        "numericFunction": ["Calls", 0, 7],
        "text": "Calls"
    }})");
    const std::string printed = ::testing::internal::GetCapturedStdout();

    // Must hold before the first element is read below.
    ASSERT_EQ(artifacts.size(), 1u);
    EXPECT_EQ(artifacts[0].key(), "good");
    const auto log = logged();
    // The entry without a name is reported with its JSON, so the log shows which definition was
    // bad.
    EXPECT_NE(log.find("❌ Failed to decode "), std::string::npos);
    EXPECT_NE(log.find(R"("category":"Calls")"), std::string::npos);
    // Entries of the wrong shape are named by key, once on standard output and once in the log.
    // The blank before the line break is part of the expected text.
    for (const std::string key : {"pair", "quad", "numericFunction", "text"}) {
        EXPECT_NE(printed.find("Skipping " + key + " \n"), std::string::npos) << key;
        EXPECT_NE(log.find("Skipping " + key + " \n"), std::string::npos) << key;
    }
    EXPECT_EQ(log.find("Skipping good"), std::string::npos);
}

TEST_F(FlattenArtifactsTest, InputThatIsNotAnObjectOfFilesGivesNothingAndLogsNothing)
{
    // The first text holds a valid triple, but its root is an array. The others are not JSON,
    // empty, cut off after a key, or a plain null; none of them may throw.
    for (const char* data : {R"([{"a.py": {"k": ["c", 0, "f"]}}])", "not json", "", R"({"a.py": )", "null"})
        EXPECT_TRUE(flattenArtifacts(data).empty()) << data;
    EXPECT_EQ(logged(), "");
}

Artifact inCategory(std::optional<std::string> category, const std::string& name)
{
    return Artifact(name, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::move(category),
                    std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                    std::nullopt, std::nullopt);
}

// Reduces groups to category and names. Pairs in a vector, unlike a map, keep the order, so
// comparing them checks the order of the groups and of the artifacts within each.
std::vector<std::pair<std::string, Texts>> namesByGroup(const std::vector<ArtifactGroup>& groups)
{
    std::vector<std::pair<std::string, Texts>> result;
    for (const auto& group : groups) {
        Texts names;
        for (const auto& artifact : group.artifacts)
            names.push_back(artifact.name());
        result.emplace_back(group.category, names);
    }
    return result;
}

TEST(GroupedByCategoryTest, SortsTrimmedCategoriesIgnoringCaseWithOthersLast)
{
    // The numbers are names that show where each input went. " A\n" is trimmed to "A" and joins
    // "7". The absent, empty and blank categories join the one that is literally "Others". Within
    // a group the input order stays, hence "2" before "7" and "3" to "6" in sequence.
    const auto groups = groupedByCategory({inCategory("b", "1"), inCategory(" A\n", "2"), inCategory(std::nullopt, "3"),
                                           inCategory("", "4"), inCategory("Others", "5"), inCategory("  ", "6"),
                                           inCategory("A", "7")});
    EXPECT_EQ(namesByGroup(groups), (std::vector<std::pair<std::string, Texts>>{
                                        {"A", {"2", "7"}}, {"b", {"1"}}, {"Others", {"3", "4", "5", "6"}}}));
}

TEST(GroupedByCategoryTest, LetterCaseMakesSeparateGroupsAndLowerCaseOthersIsOrdinary)
{
    const auto groups = groupedByCategory(
        {inCategory("others", "1"), inCategory("Zebra", "2"), inCategory("apple", "3"), inCategory("Apple", "4")});
    const auto names = namesByGroup(groups);
    // Guards the indexing below, and shows that "apple" and "Apple" were not merged.
    ASSERT_EQ(names.size(), 4u);
    // "apple" and "Apple" compare equal ignoring case: either may come first.
    EXPECT_EQ((std::set<std::string>{names[0].first, names[1].first}), (std::set<std::string>{"apple", "Apple"}));
    // Only the exact spelling "Others" is moved to the end. In lower case it sorts by its letters,
    // after the apples and before "Zebra".
    EXPECT_EQ(names[2], (std::pair<std::string, Texts>{"others", {"1"}}));
    EXPECT_EQ(names[3], (std::pair<std::string, Texts>{"Zebra", {"2"}}));

    EXPECT_TRUE(groupedByCategory({}).empty());
}

} // namespace
} // namespace quarn
