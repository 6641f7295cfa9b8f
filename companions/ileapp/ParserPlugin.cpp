#include "companions/ileapp/ParserPlugin.h"

#include <algorithm>
#include <fstream>
#include <ostream>

namespace quarn::ileapp {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

bool hasTextPaths(const ordered_json& definition)
{
    const auto paths = definition.find("paths");
    return paths != definition.end() && paths->is_array() && !paths->empty()
        && std::all_of(paths->begin(), paths->end(), [](const ordered_json& path) { return path.is_string(); });
}

// Why the plugin is left out, or nothing when it is sound.
std::optional<std::string> defect(const std::string& key, const ordered_json& definition)
{
    if (!isPluginName(key))
        return "its key is not a name of letters, digits and underscores";
    if (!definition.is_object())
        return "it is not an object";
    for (const char* member : {"name", "function"})
        if (!definition.contains(member) || !definition[member].is_string())
            return std::string("it has no text \"") + member + "\"";
    if (!hasTextPaths(definition))
        return "its \"paths\" is not a list of texts";
    return std::nullopt;
}

} // namespace

bool isPluginName(std::string_view key)
{
    return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

std::vector<ParserPlugin> readPluginFolder(const fs::path& folder, std::ostream& problems)
{
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".json")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());

    std::vector<ParserPlugin> plugins;
    for (const fs::path& file : files) {
        std::ifstream stream(file, std::ios::binary);
        const ordered_json document = ordered_json::parse(stream, nullptr, /*allow_exceptions=*/false);
        if (!document.is_object()) {
            problems << file.filename().string() << ": not a JSON object of plugins\n";
            continue;
        }
        for (const auto& [key, definition] : document.items()) {
            if (const std::optional<std::string> reason = defect(key, definition)) {
                problems << file.filename().string() << ": plugin \"" << key << "\" left out: " << *reason << '\n';
                continue;
            }
            plugins.push_back({file.filename().string(), key, definition});
        }
    }
    return plugins;
}

} // namespace quarn::ileapp
