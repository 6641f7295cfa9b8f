#include "core/Models/Artifact.h"

#include <algorithm>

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

// A list of texts, or one text as a list of one; otherwise an empty list.
std::vector<std::string> pathsOf(const json& object)
{
    const auto found = object.find("paths");
    if (found == object.end())
        return {};
    if (found->is_array() && std::ranges::all_of(*found, [](const json& element) { return element.is_string(); }))
        return found->get<std::vector<std::string>>();
    if (found->is_string())
        return {found->get<std::string>()};
    return {};
}

} // namespace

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
    artifact.paths_ = object.at("paths").get<std::vector<std::string>>();
    artifact.function_ = object.at("function").get<std::string>();
    return artifact;
}

nlohmann::ordered_json SimpleArtifact::toJSON() const
{
    return {{"fileName", fileName_},
            {"pluginName", pluginName_},
            {"category", category_},
            {"paths", paths_},
            {"function", function_}};
}

} // namespace quarn
