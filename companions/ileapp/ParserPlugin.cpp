#include "companions/ileapp/ParserPlugin.h"

#include "core/Utils/TextExtraction/RegularFile.h"
#include "platform/KeyedHash.h"

#include <algorithm>
#include <ostream>
#include <utility>

namespace quarn::ileapp {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

// Builds a plugin file's document as ordered_json's own parser does, members
// in the file's order and a repeated key in its first place with its last
// value, but in time that grows with the file: ordered_json's parser finds
// each key by a linear search of its object, which makes a file of n plugins
// cost n². An open object gathers its members in a vector of its own, found
// through an index of their keys once there are more than a few, and they
// fill the object when it closes. Arrays and objects nested deeper than
// deepestPluginNesting stop the parse.
class PluginFileBuilder final : public nlohmann::json_sax<ordered_json> {
public:
    explicit PluginFileBuilder(ordered_json& root) : root_(root) {}

    bool tooDeep() const { return tooDeep_; }

    bool null() override { return add(nullptr); }
    bool boolean(bool value) override { return add(value); }
    bool number_integer(number_integer_t value) override { return add(value); }
    bool number_unsigned(number_unsigned_t value) override { return add(value); }
    bool number_float(number_float_t value, const string_t&) override { return add(value); }
    bool string(string_t& value) override { return add(std::move(value)); }
    bool binary(binary_t& value) override { return add(std::move(value)); }
    bool start_object(std::size_t) override { return open(ordered_json::object()); }
    bool start_array(std::size_t) override { return open(ordered_json::array()); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

    bool key(string_t& key) override
    {
        OpenValue& object = open_.back();
        const std::size_t place = object.placeOf(key);
        if (place == object.members.size())
            object.members.emplace_back(std::move(key), nullptr);
        member_ = &object.members[place].second;
        return true;
    }

    bool end_object() override
    {
        OpenValue& object = open_.back();
        *object.value = orderedObject(std::move(object.members));
        return close();
    }

private:
    struct OpenValue {
        ordered_json* value; // in its parent, or the root
        std::vector<std::pair<std::string, ordered_json>> members; // of an object, until it closes
        KeyedMap<std::size_t> keyIndex;                            // each member's place, once indexed

        // The key's place among the members, or their count for a new key.
        // Most objects are a plugin's few members: those are searched, and
        // only an object that grows past them is indexed.
        std::size_t placeOf(const std::string& key)
        {
            constexpr std::size_t searchedUpTo = 16;
            if (members.size() < searchedUpTo) {
                const auto found = std::find_if(members.begin(), members.end(),
                                                [&](const auto& member) { return member.first == key; });
                return static_cast<std::size_t>(found - members.begin());
            }
            if (keyIndex.empty())
                for (std::size_t place = 0; place < members.size(); ++place)
                    keyIndex.emplace(members[place].first, place);
            return keyIndex.try_emplace(key, members.size()).first->second;
        }
    };

    // Places the value in the open array or at the last key; the first is the root.
    ordered_json* place(ordered_json&& value)
    {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        ordered_json& parent = *open_.back().value;
        if (parent.is_array()) {
            auto& elements = parent.get_ref<ordered_json::array_t&>();
            elements.push_back(std::move(value));
            return &elements.back();
        }
        *member_ = std::move(value);
        return member_;
    }

    bool add(ordered_json&& value)
    {
        place(std::move(value));
        return true;
    }

    bool open(ordered_json&& container)
    {
        if (open_.size() == deepestPluginNesting) {
            tooDeep_ = true;
            return false;
        }
        open_.push_back({place(std::move(container)), {}, {}});
        return true;
    }

    bool close()
    {
        open_.pop_back();
        return true;
    }

    ordered_json& root_;
    std::vector<OpenValue> open_;
    ordered_json* member_ = nullptr; // where the value after the last key goes
    bool tooDeep_ = false;
};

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

ordered_json orderedObject(std::vector<std::pair<std::string, ordered_json>>&& members)
{
    ordered_json object = ordered_json::object();
    // ordered_map is a vector of pairs: sized once and appended to, it neither searches nor copies.
    ordered_json::object_t::Container& pairs = object.get_ref<ordered_json::object_t&>();
    pairs.reserve(members.size());
    for (auto& [key, value] : members)
        pairs.emplace_back(std::move(key), std::move(value));
    return object;
}

std::string tooLargeReason()
{
    static_assert(largestPluginFile % (1024 * 1024) == 0);
    return "larger than " + std::to_string(largestPluginFile / (1024 * 1024)) + " MiB";
}

bool isPluginName(std::string_view key)
{
    return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

void readPluginFile(const fs::path& file, std::vector<ParserPlugin>& plugins, std::ostream& problems)
{
    const std::string fileName = file.filename().string();
    std::string text;
    try {
        // Never waits: the file may have been swapped for a named pipe since the folder was listed.
        text = readRegularFile(file, RegularFile::Links::refuse, largestPluginFile);
    } catch (const fs::filesystem_error& failure) {
        problems << fileName << ": left out: ";
        if (failure.code() == std::errc::too_many_symbolic_link_levels)
            problems << "it is a link\n";
        else if (failure.code() == std::errc::file_too_large)
            problems << "it is " << tooLargeReason() << '\n';
        else
            problems << "it cannot be read: " << failure.code().message() << '\n';
        return;
    }
    ordered_json document;
    PluginFileBuilder builder(document);
    const bool parsed = ordered_json::sax_parse(text, &builder);
    if (builder.tooDeep()) {
        problems << fileName << ": left out: its arrays and objects nest deeper than " << deepestPluginNesting
                 << " levels\n";
        return;
    }
    if (!parsed || !document.is_object()) {
        problems << fileName << ": not a JSON object of plugins\n";
        return;
    }
    for (auto& [key, definition] : document.get_ref<ordered_json::object_t&>()) {
        if (const std::optional<std::string> reason = defect(key, definition)) {
            problems << fileName << ": plugin \"" << key << "\" left out: " << *reason << '\n';
            continue;
        }
        plugins.push_back({fileName, key, std::move(definition)});
    }
}

std::vector<ParserPlugin> readPluginFolder(const fs::path& folder, std::ostream& problems)
{
    std::vector<fs::path> files;
    // Not only regular files: a link or a named pipe in a plugin file's place
    // is named as readPluginFile refuses it.
    std::error_code unknownType;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".json" && !entry.is_directory(unknownType))
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());

    std::vector<ParserPlugin> plugins;
    for (const fs::path& file : files)
        readPluginFile(file, plugins, problems);
    return plugins;
}

} // namespace quarn::ileapp
