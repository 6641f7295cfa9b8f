#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// Stands for a JSON value whose content is not kept: any value decodes, and it
// encodes as an empty object.
struct AnyCodable {
    static AnyCodable fromJSON(const nlohmann::json&) { return {}; }
    nlohmann::json toJSON() const { return nlohmann::json::object(); }

    friend bool operator==(const AnyCodable&, const AnyCodable&) = default;
};

// One artifact that a companion tool can collect: a plugin of the Mac tool or of
// the mobile parser. Only `name` can change after creation. Decoded, never encoded.
class Artifact {
public:
    Artifact(std::string name, std::optional<std::string> description, std::optional<std::string> author,
             std::optional<std::string> version, std::optional<std::string> date,
             std::optional<std::string> requirements, std::optional<std::string> category,
             std::optional<std::string> notes, std::optional<std::vector<std::string>> paths,
             std::optional<AnyCodable> outputTypes, std::optional<std::string> artifactIcon,
             std::optional<std::string> function, std::optional<std::string> fileName,
             std::optional<std::string> key, std::optional<bool> isVolatile, std::optional<std::string> parentKey);

    // Decodes an artifact definition object. Only "name" is required (as text);
    // every other member is taken when it has the expected type and is otherwise
    // absent. "paths" may be a list of texts or one text, and is an empty list
    // when it is neither. `parentKey` is never read. Throws nlohmann::json::exception
    // when "name" is missing or not text.
    static Artifact fromJSON(const nlohmann::json& json);

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::optional<std::string>& description() const { return description_; }
    const std::optional<std::string>& author() const { return author_; }
    const std::optional<std::string>& version() const { return version_; }
    const std::optional<std::string>& date() const { return date_; }
    const std::optional<std::string>& requirements() const { return requirements_; }
    const std::optional<std::string>& category() const { return category_; }
    const std::optional<std::string>& notes() const { return notes_; }
    const std::optional<std::vector<std::string>>& paths() const { return paths_; }
    const std::optional<AnyCodable>& outputTypes() const { return outputTypes_; }
    const std::optional<std::string>& artifactIcon() const { return artifactIcon_; }
    const std::optional<std::string>& function() const { return function_; }
    const std::optional<std::string>& fileName() const { return fileName_; }
    const std::optional<std::string>& key() const { return key_; }
    const std::optional<bool>& isVolatile() const { return isVolatile_; }
    const std::optional<std::string>& parentKey() const { return parentKey_; }

    friend bool operator==(const Artifact&, const Artifact&) = default;

private:
    friend std::vector<Artifact> flattenArtifacts(std::string_view data);

    std::string name_;
    std::optional<std::string> description_;
    std::optional<std::string> author_;
    std::optional<std::string> version_;
    std::optional<std::string> date_;
    std::optional<std::string> requirements_;
    std::optional<std::string> category_;
    std::optional<std::string> notes_;
    std::optional<std::vector<std::string>> paths_;
    std::optional<AnyCodable> outputTypes_;
    std::optional<std::string> artifactIcon_;
    std::optional<std::string> function_;
    std::optional<std::string> fileName_;
    std::optional<std::string> key_;
    std::optional<bool> isVolatile_;
    std::optional<std::string> parentKey_;
};

// The artifacts grouped by trimmed category: groups in locale-aware,
// case-insensitive order, with "Others" (no category, or a blank one) last;
// within a group the list order is kept.
struct ArtifactGroup {
    std::string category;
    std::vector<Artifact> artifacts;

    friend bool operator==(const ArtifactGroup&, const ArtifactGroup&) = default;
};
std::vector<ArtifactGroup> groupedByCategory(const std::vector<Artifact>& artifacts);

// A compact artifact record, read and written. Made only by decoding; fixed.
class SimpleArtifact {
public:
    // Every member is required with its type; throws nlohmann::json::exception otherwise.
    static SimpleArtifact fromJSON(const nlohmann::json& json);
    // All five members in field order.
    nlohmann::ordered_json toJSON() const;

    const std::string& fileName() const { return fileName_; }
    const std::string& pluginName() const { return pluginName_; }
    const std::string& category() const { return category_; }
    const std::vector<std::string>& paths() const { return paths_; }
    const std::string& function() const { return function_; }

    friend bool operator==(const SimpleArtifact&, const SimpleArtifact&) = default;

private:
    SimpleArtifact() = default;

    std::string fileName_;
    std::string pluginName_;
    std::string category_;
    std::vector<std::string> paths_;
    std::string function_;
};

// The records below serve the library's own artifact services: they read the
// Mac tool's plugin metadata and the mobile parser's extracted artifact list.

// The paths of a Mac plugin or sub-plugin, given as one text or a list of texts.
struct FlexibleArtefact {
    std::vector<std::string> values;

    // Never fails: a value of any other shape gives no paths.
    static FlexibleArtefact fromJSON(const nlohmann::json& json);
};

// One sub-plugin of a Mac plugin.
struct SubPlugin {
    std::string key;
    std::string name;
    std::string description;
    std::optional<FlexibleArtefact> artefact;

    // "KEY", "NAME" and "DESCRIPTION" are required texts; "ARTEFACT" may be
    // missing or null. Throws nlohmann::json::exception otherwise.
    static SubPlugin fromJSON(const nlohmann::json& json);
};

// One plugin entry of the Mac artifact tool's plugin metadata.
struct MacArtifact {
    std::string name;
    std::string key;
    std::string version;
    std::string description;
    bool isVolatile = false;
    std::vector<SubPlugin> subPlugins;
    std::optional<FlexibleArtefact> artefact;

    // Every member but "P_ARTIFACT" is required with its type ("SUB-PLUGINS" may be
    // an empty list). Throws nlohmann::json::exception otherwise.
    static MacArtifact fromJSON(const nlohmann::json& json);

    // One artifact per sub-plugin, or one for the plugin itself when it has none.
    std::vector<Artifact> allArtifacts() const;
};

// The artifacts of the mobile parser's list: an object of plugin files, each an
// object of artifact entries (a definition object, or [category, any, function]).
// Never fails: unreadable input gives nothing, and a bad entry is logged and left out.
std::vector<Artifact> flattenArtifacts(std::string_view data);

} // namespace quarn

namespace nlohmann {
template <>
struct adl_serializer<quarn::AnyCodable> {
    static quarn::AnyCodable from_json(const json& json) { return quarn::AnyCodable::fromJSON(json); }
    static void to_json(json& json, const quarn::AnyCodable& value) { json = value.toJSON(); }
};
template <>
struct adl_serializer<quarn::Artifact> {
    static quarn::Artifact from_json(const json& json) { return quarn::Artifact::fromJSON(json); }
};
template <>
struct adl_serializer<quarn::SimpleArtifact> {
    static quarn::SimpleArtifact from_json(const json& json) { return quarn::SimpleArtifact::fromJSON(json); }
};
} // namespace nlohmann
