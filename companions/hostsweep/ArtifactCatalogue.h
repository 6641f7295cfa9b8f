#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::hostsweep {

// One collectable kind of file: its key (letters, digits and underscores, so
// that it stands as one word in a progress line) and the places it is found,
// as paths relative to a volume's root in which a component may hold the
// wildcards "*" and "?".
struct ArtifactKind {
    std::string key;
    std::string name;
    std::string description;
    std::vector<std::string> paths;
};

// A plugin of the catalogue: one artifact kind of its own, or a family of
// kinds (its sub-plugins) collected under their own keys.
struct ArtifactPlugin {
    ArtifactKind kind;
    std::string version;
    bool isVolatile = false;
    std::vector<ArtifactKind> subPlugins;
};

// The Mac artifacts this tool knows.
const std::vector<ArtifactPlugin>& artifactCatalogue();

// The plugin metadata document: an object of plugin entries by key, each with
// "P_KEY", "P_NAME", "P_VERSION", "P_DESCRIPTION", "IS_VOLATILE", "SUB-PLUGINS"
// and "P_ARTIFACT" (sub-plugins: "KEY", "NAME", "DESCRIPTION", "ARTEFACT").
// Paths are written as absolute paths of the Mac ("/Users/*/...").
nlohmann::json pluginMetadata(const std::vector<ArtifactPlugin>& catalogue = artifactCatalogue());

// The kinds a key selects: a sub-plugin's key its kind, a plugin's key its
// kind or, for a family, every sub-plugin in order. None for an unknown key.
std::optional<std::vector<ArtifactKind>> kindsForKey(std::string_view key,
                                                     const std::vector<ArtifactPlugin>& catalogue = artifactCatalogue());

} // namespace quarn::hostsweep
