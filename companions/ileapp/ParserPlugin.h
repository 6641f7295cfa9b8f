#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarn::ileapp {

// One plugin of the mobile-artifact parser, as a description file of the
// plugin folder defines it. A file is a JSON object of plugins by key:
//
//   {"callHistory": {"name": "Call History", "category": "Calls",
//                    "paths": ["HomeDomain/Library/CallHistory/calls.sqlite"],
//                    "function": "sqlite_query", "query": "SELECT ..."}}
//
// "paths" are "<domain>/<relative path>" patterns of the backup's manifest
// (SQLite GLOB: "*", "?", "[...]"); "function" names the parser that reads
// each matching file (see ArtifactParsers.h) and the members after it are
// that parser's settings.
struct ParserPlugin {
    std::string fileName;       // "call_history.json"
    std::string key;            // "callHistory"
    nlohmann::ordered_json definition; // the plugin's object, members in the author's order
};

// A plugin key: letters, digits and underscores only. Keys name the report
// files and are what the progress lines report, so nothing else is accepted.
bool isPluginName(std::string_view key);

// An object of the members, in their order, whose keys are distinct. Made
// without ordered_json's search of its object for each key it adds, and
// without the copies its vector of pairs makes as it grows (their keys are
// constant, so they cannot move).
nlohmann::ordered_json orderedObject(std::vector<std::pair<std::string, nlohmann::ordered_json>>&& members);

// Plugin files nested deeper than this are refused: copying or writing a
// value goes one call deeper per level, and a hostile file would exhaust the
// stack. Real plugins nest a few levels.
inline constexpr std::size_t deepestPluginNesting = 512;

// Plugin files and profiles larger than this are refused: a real one is a few
// KiB, and a file that keeps growing, or a large sparse one, would otherwise
// be read for as long as it lasts. Reading stops one byte past the bound.
inline constexpr std::size_t largestPluginFile = 16 * 1024 * 1024;

// "larger than 16 MiB": why a file past largestPluginFile is refused.
std::string tooLargeReason();

// Appends the plugins of one description file to `plugins`, keys in the
// file's order, each key once (a repeated key keeps its first place and takes
// its last value). A file that is not a regular file (a link, a named pipe:
// the open never waits), that is larger than largestPluginFile or cannot be
// read, is not an object of objects or
// nests deeper than deepestPluginNesting, and a plugin whose key is not a
// plugin name or that lacks a text "name", "function" or "paths", is reported
// on `problems` by name and left out. Time grows with the file's size.
void readPluginFile(const std::filesystem::path& file, std::vector<ParserPlugin>& plugins, std::ostream& problems);

// Every plugin of the folder's ".json" files, as readPluginFile reads them,
// files in name order. Time grows with the files' total size. Throws
// std::filesystem::filesystem_error when the folder cannot be listed.
std::vector<ParserPlugin> readPluginFolder(const std::filesystem::path& folder, std::ostream& problems);

} // namespace quarn::ileapp
