#pragma once

#include "companions/ileapp/ParserPlugin.h"
#include "core/Services/iOS-Services/BackupManifest.h"

#include <filesystem>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

namespace quarn::ileapp {

// A plugin that cannot run: an unknown function, missing settings, or a file
// of the backup that does not parse as the plugin expects.
class PluginError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a plugin found: the rows of one report, each ending with the file of
// the backup ("<domain>/<relative path>") it came from.
struct Report {
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
    std::size_t filesRead = 0;
    std::size_t filesSkipped = 0; // matched, but refused, not stored, unreadable or corrupt
};

// Runs the plugin over every file of the backup that its paths match, through
// the manifest's checks: a refused or unstored row is reported on `messages`
// and counted as a skipped file, and so is a file that cannot be read or
// parsed ("<key>: <source>: <reason>"), with none of its rows. Backup files are
// opened read-only and never changed. Throws PluginError when the plugin
// itself cannot run.
//
// The functions:
// - "sqlite_query": runs the plugin's "query" on each database; the columns
//   are the query's. A database is read in a private copy together with the
//   "-wal", "-shm" and "-journal" entries the manifest lists for it, so rows
//   committed to its WAL are read and a transaction caught unfinished is
//   rolled back, as SQLite itself would. A database whose query would read a
//   view or a virtual table is refused (see EvidenceDatabase).
// - "plist_entries": the top-level entries of each property list (XML or
//   binary) as "Key" and "Value", only the plugin's "keys" when it lists them.
Report runPlugin(const ParserPlugin& plugin, const BackupManifest& manifest, std::ostream& messages);

// The report as tab-separated UTF-8 text, header first. Tabs and line breaks
// in a cell become blanks and bytes that are not UTF-8 become "?", so every
// cell stays one field.
void writeTsv(const Report& report, const std::filesystem::path& file);

} // namespace quarn::ileapp
