/*
 * Decodes artifact descriptions from JSON and sorts them into category groups. Mac plugin metadata
 * is first read into MacArtifact and SubPlugin records, which allArtifacts then turns into
 * Artifact values; the mobile parser's list goes straight to Artifact values in flattenArtifacts.
 * Members read with "at" are required and throw when missing, while those looked up through the
 * small helpers below become absent or empty instead. The lists from both routes have the same
 * element type, so groupedByCategory takes either.
 */
#include "core/Models/Artifact.h"

#include "core/Extensions/StringExtensions.h"
#include "core/Utils/IcuSupport.h"
#include "core/Utils/QLogger.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <memory>

namespace quarn {
namespace {

using nlohmann::json;

// The member when it is text; absent when it is missing, null or of another type.
std::optional<std::string> textIfPresent(const json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

// A list of texts, or one text as a list of one; otherwise (missing too) an empty list.
std::vector<std::string> pathsOf(const json& object)
{
    const auto found = object.find("paths");
    // A missing member gives an empty list and not an absent one, so an artifact decoded by
    // Artifact::fromJSON has a paths value in every case.
    return found == object.end() ? std::vector<std::string>{} : FlexibleArtefact::fromJSON(*found).values;
}

// Absent when the member is missing or null.
std::optional<FlexibleArtefact> artefactIfPresent(const json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    return FlexibleArtefact::fromJSON(*found);
}

// Keeps two cases apart: no artefact gives no list, while an artefact of an unusable shape gives a
// list that is present but empty.
std::optional<std::vector<std::string>> valuesOf(const std::optional<FlexibleArtefact>& artefact)
{
    return artefact ? std::optional(artefact->values) : std::nullopt;
}

// Serves both as the name for artifacts without a category and as the key that singles out the
// last group. An artifact whose own category is exactly "Others" therefore joins them, while
// "others" stays an ordinary group.
constexpr const char* othersCategory = "Others";

} // namespace

// Many neighbouring parameters share a type, so the compiler accepts swapped arguments. Count the
// positions when a call is changed, above all in the calls that pass long runs of std::nullopt.
Artifact::Artifact(std::string name, std::optional<std::string> description, std::optional<std::string> author,
                   std::optional<std::string> version, std::optional<std::string> date,
                   std::optional<std::string> requirements, std::optional<std::string> category,
                   std::optional<std::string> notes, std::optional<std::vector<std::string>> paths,
                   std::optional<AnyCodable> outputTypes, std::optional<std::string> artifactIcon,
                   std::optional<std::string> function, std::optional<std::string> fileName,
                   std::optional<std::string> key, std::optional<bool> isVolatile,
                   std::optional<std::string> parentKey)
    : name_(std::move(name)), description_(std::move(description)), author_(std::move(author)),
      version_(std::move(version)), date_(std::move(date)), requirements_(std::move(requirements)),
      category_(std::move(category)), notes_(std::move(notes)), paths_(std::move(paths)),
      outputTypes_(outputTypes), artifactIcon_(std::move(artifactIcon)), function_(std::move(function)),
      fileName_(std::move(fileName)), key_(std::move(key)), isVolatile_(isVolatile), parentKey_(std::move(parentKey))
{
}

Artifact Artifact::fromJSON(const json& object)
{
    std::string name = object.at("name").get<std::string>();
    // Only a JSON true or false counts; 1 or "true" leaves the flag absent.
    const auto isVolatile = object.find("isVolatile");
    return Artifact(std::move(name), textIfPresent(object, "description"), textIfPresent(object, "author"),
                    textIfPresent(object, "version"), textIfPresent(object, "date"),
                    textIfPresent(object, "requirements"), textIfPresent(object, "category"),
                    textIfPresent(object, "notes"), pathsOf(object),
                    // Present whatever the value, null included.
                    object.contains("output_types") ? std::optional(AnyCodable{}) : std::nullopt,
                    textIfPresent(object, "artifact_icon"), textIfPresent(object, "function"),
                    textIfPresent(object, "fileName"), textIfPresent(object, "key"),
                    isVolatile != object.end() && isVolatile->is_boolean() ? std::optional(isVolatile->get<bool>())
                                                                           : std::nullopt,
                    std::nullopt);
}

SimpleArtifact SimpleArtifact::fromJSON(const json& object)
{
    SimpleArtifact artifact;
    artifact.fileName_ = object.at("fileName").get<std::string>();
    artifact.pluginName_ = object.at("pluginName").get<std::string>();
    artifact.category_ = object.at("category").get<std::string>();
    // A single element that is not text makes this conversion throw, unlike FlexibleArtefact,
    // which then gives an empty list.
    artifact.paths_ = object.at("paths").get<std::vector<std::string>>();
    artifact.function_ = object.at("function").get<std::string>();
    return artifact;
}

// Collects in a map, sets "Others" aside, sorts the rest and appends it. Categories " Web ", ""
// and "apps" become the keys "Others", "Web" and "apps", and come out as "apps", "Web", "Others".
std::vector<ArtifactGroup> groupedByCategory(const std::vector<Artifact>& artifacts)
{
    std::map<std::string, std::vector<Artifact>> groups; // compared exactly
    for (const auto& artifact : artifacts) {
        std::string category = trimmed(artifact.category().value_or(""));
        groups[category.empty() ? othersCategory : std::move(category)].push_back(artifact);
    }
    std::vector<ArtifactGroup> grouped;
    grouped.reserve(groups.size());
    // Held outside the list because the sort would place it among the other names. It stays empty
    // when no artifact belongs there, so no empty group is added.
    std::optional<ArtifactGroup> others;
    for (auto& [category, members] : groups) {
        if (category == othersCategory)
            others = ArtifactGroup{category, std::move(members)};
        else
            grouped.push_back({category, std::move(members)});
    }
    const icu_support::CaseInsensitiveCollation collation;
    // The map keeps "Web" and "web" as separate groups. Being stable, the sort leaves names that
    // the collation holds equal in the map's byte order, so the result does not vary between runs.
    std::ranges::stable_sort(grouped, [&collation](const ArtifactGroup& left, const ArtifactGroup& right) {
        return collation.less(left.category, right.category);
    });
    if (others)
        grouped.push_back(std::move(*others));
    return grouped;
}

nlohmann::ordered_json SimpleArtifact::toJSON() const
{
    // ordered_json keeps the members in the order written here, where plain json would sort them
    // by name.
    return {{"fileName", fileName_},
            {"pluginName", pluginName_},
            {"category", category_},
            {"paths", paths_},
            {"function", function_}};
}

FlexibleArtefact FlexibleArtefact::fromJSON(const json& value)
{
    if (value.is_string())
        return {{value.get<std::string>()}};
    // An empty array passes this test and gives an empty list. One element of another type rejects
    // the whole array: ["a", 1] gives no paths, not just "a".
    if (value.is_array() && std::ranges::all_of(value, [](const json& element) { return element.is_string(); }))
        return {value.get<std::vector<std::string>>()};
    return {};
}

SubPlugin SubPlugin::fromJSON(const json& object)
{
    // The values fill the fields by position, so reordering the text fields of SubPlugin would mix
    // them up without a compile error.
    return {object.at("KEY").get<std::string>(), object.at("NAME").get<std::string>(),
            object.at("DESCRIPTION").get<std::string>(), artefactIfPresent(object, "ARTEFACT")};
}

MacArtifact MacArtifact::fromJSON(const json& object)
{
    MacArtifact plugin;
    plugin.name = object.at("P_NAME").get<std::string>();
    plugin.key = object.at("P_KEY").get<std::string>();
    plugin.version = object.at("P_VERSION").get<std::string>();
    plugin.description = object.at("P_DESCRIPTION").get<std::string>();
    plugin.isVolatile = object.at("IS_VOLATILE").get<bool>();
    // get_ref refuses anything but an array (iterating a lone value would visit it).
    for (const json& subPlugin : object.at("SUB-PLUGINS").get_ref<const json::array_t&>())
        plugin.subPlugins.push_back(SubPlugin::fromJSON(subPlugin));
    plugin.artefact = artefactIfPresent(object, "P_ARTIFACT");
    return plugin;
}

// The plugin's name becomes the category and the icon of each result, and its key the parent key.
// A plugin "A" with sub-plugins "B" and "C" gives the keys "B" and "C", both with parent "A";
// without sub-plugins it gives one artifact whose key and parent key are both "A". The plugin's
// own version and paths are used only in that second case.
std::vector<Artifact> MacArtifact::allArtifacts() const
{
    if (subPlugins.empty())
        return {Artifact(name, description, std::nullopt, version, std::nullopt, std::nullopt, name, std::nullopt,
                         valuesOf(artefact), std::nullopt, name, std::nullopt, std::nullopt, key, isVolatile, key)};
    std::vector<Artifact> artifacts;
    artifacts.reserve(subPlugins.size());
    for (const auto& subPlugin : subPlugins)
        artifacts.emplace_back(subPlugin.name, subPlugin.description, std::nullopt, std::nullopt, std::nullopt,
                               std::nullopt, name, std::nullopt, valuesOf(subPlugin.artefact), std::nullopt, name,
                               std::nullopt, std::nullopt, subPlugin.key, isVolatile, key);
    return artifacts;
}

std::vector<Artifact> flattenArtifacts(std::string_view data)
{
    // With exceptions off, malformed text yields a discarded value, which the next test turns into
    // an empty result.
    const json document = json::parse(data, nullptr, /*allow_exceptions=*/false);
    if (!document.is_object()) // a discarded parse is not an object either
        return {};
    std::vector<Artifact> artifacts;
    // Plain json objects are sorted by key, so the results come by file name and then by artifact
    // key, whatever the order in the text.
    for (const auto& [fileName, fileEntry] : document.items()) {
        if (!fileEntry.is_object())
            continue;
        for (const auto& [artifactKey, entry] : fileEntry.items()) {
            if (entry.is_object()) {
                // Caught for each entry, so a definition without a usable name costs only itself
                // and the loop goes on.
                try {
                    Artifact artifact = Artifact::fromJSON(entry);
                    // The enclosing keys win over members of the same meaning inside the
                    // definition: {"a.py": {"x": {"name": "X", "key": "y"}}} gives file name
                    // "a.py" and key "x". A decoded volatility flag is dropped as well.
                    artifact.fileName_ = fileName;
                    artifact.key_ = artifactKey;
                    artifact.isVolatile_.reset();
                    artifact.parentKey_.reset();
                    artifacts.push_back(std::move(artifact));
                } catch (const json::exception& error) {
                    QLogger::log("❌ Failed to decode " + entry.dump() + " with error " + error.what(),
                                 QLogger::LogLevel::error);
                }
            } else if (entry.is_array() && entry.size() == 3 && entry[0].is_string() && entry[2].is_string()) {
                // The list form holds no name, so the artifact key serves as name and key. "wifi":
                // ["Network", null, "get_wifi"] gives category "Network" and function "get_wifi";
                // the middle element is not looked at, and the paths are absent, not empty.
                artifacts.emplace_back(artifactKey, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                       std::nullopt, entry[0].get<std::string>(), std::nullopt, std::nullopt,
                                       std::nullopt, std::nullopt, entry[2].get<std::string>(), fileName,
                                       artifactKey, std::nullopt, std::nullopt);
            } else {
                // Reached by plain values, and by lists of another length or whose first or last
                // element is not text.
                const std::string skipping = "Skipping " + artifactKey + " ";
                std::cout << skipping << std::endl;
                QLogger::log(skipping, QLogger::LogLevel::error);
            }
        }
    }
    return artifacts;
}

} // namespace quarn
