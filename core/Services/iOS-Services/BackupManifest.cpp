#include "core/Services/iOS-Services/BackupManifest.h"

#include "core/Utils/ControlCharacters.h"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cctype>

namespace quarn {

namespace fs = std::filesystem;

namespace {

constexpr const char* kManifestQuery = "    SELECT fileID, domain, relativePath FROM Files WHERE flags=1";
constexpr const char* kMatchingQuery =
    "SELECT fileID, domain, relativePath FROM Files WHERE flags=1 AND domain GLOB ? AND relativePath GLOB ?";
// A log's relative path is its database's plus a suffix without a GLOB
// character, so it matches the database's pattern plus that suffix: the rows
// found hold every log of every database that the patterns match.
constexpr const char* kCompanionsQuery =
    "SELECT fileID, domain, relativePath FROM Files WHERE flags=1 AND domain GLOB ?1 AND (relativePath GLOB (?2 || ?3) "
    "OR relativePath GLOB (?2 || ?4) OR relativePath GLOB (?2 || ?5))";
static_assert(EvidenceDatabaseCopy::companionSuffixes.size() == 3, "the companions' query names three suffixes");

const char* kindOf(const SQLite::Column& column)
{
    if (column.isNull())
        return "NULL";
    if (column.isInteger())
        return "an integer";
    if (column.isFloat())
        return "a real number";
    return "a blob";
}

// The column's text, as SQLite gives it for a value of another type too; a
// row with such a value is refused, its first one named in `notText`.
std::string columnText(const SQLite::Statement& query, int index, const char* described,
                       std::optional<std::string>& notText)
{
    const SQLite::Column column = query.getColumn(index);
    if (!column.isText() && !notText)
        notText = std::string("the ") + described + " is " + kindOf(column) + ", not text";
    return column.getString();
}

// Every row of a query of fileID, domain and relativePath, in that order.
std::vector<BackupFile> readRows(SQLite::Statement& query)
{
    std::vector<BackupFile> files;
    while (query.executeStep()) {
        BackupFile& file = files.emplace_back();
        file.fileID = columnText(query, 0, "file identifier", file.notText);
        file.domain = columnText(query, 1, "domain", file.notText);
        file.relativePath = columnText(query, 2, "relative path", file.notText);
    }
    return files;
}

std::string inQuotes(std::string_view text) { return "\"" + printableText(text) + "\""; }

bool isPlainHexName(const std::string& name)
{
    return !name.empty()
        && std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// The path's components with empty and "." ones left out; nothing when it is
// absolute or holds ".." or a NUL, so it could lead outside the folder it is appended to.
std::optional<std::vector<std::string>> containedComponents(const std::string& path)
{
    if (path.empty() || path.front() == '/' || path.find('\0') != std::string::npos)
        return std::nullopt;
    std::vector<std::string> components;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        std::string component = path.substr(start, end - start);
        if (component == "..")
            return std::nullopt;
        if (!component.empty() && component != ".")
            components.push_back(std::move(component));
        start = end + 1;
    }
    return components;
}

// Why the row may not be used, or nothing when it may.
std::optional<std::string> refusal(const BackupFile& file)
{
    if (file.notText)
        return file.notText;
    if (!isPlainHexName(file.fileID))
        return "the file identifier is not a hexadecimal name";
    if (!containedComponents(file.domain))
        return "the domain " + inQuotes(file.domain) + " leads outside the destination";
    const auto relative = containedComponents(file.relativePath);
    if (!relative || relative->empty())
        return "the relative path " + inQuotes(file.relativePath) + " does not name a file inside its domain";
    return std::nullopt;
}

// A name of the row that the file system cannot hold (too long, or not valid
// there) refuses the row; any other error (no space, no permission, an I/O
// error) is one of the destination or the backup itself and goes on up.
template <typename Step>
auto refusingUnholdableNames(Step step)
{
    try {
        return step();
    } catch (const fs::filesystem_error& error) {
        const std::error_code code = error.code();
        if (code == std::errc::filename_too_long || code == std::errc::invalid_argument
            || code == std::errc::illegal_byte_sequence)
            throw RefusedBackupFile("the file system cannot hold a name of the row: " + code.message());
        throw;
    }
}

} // namespace

std::string printableText(std::string_view text)
{
    return withControlCharactersEscaped(text, "\"\\");
}

std::string BackupFile::name() const
{
    return fileID.empty() ? "the row of " + printableText(domain + "/" + relativePath) : printableText(fileID);
}

BackupManifest::BackupManifest(fs::path backup)
    : backup_(std::move(backup))
    , database_([this] {
        const fs::path manifest = backup_ / fileName;
        std::error_code failure;
        if (fs::symlink_status(manifest, failure).type() == fs::file_type::not_found)
            throw IOSBackupExtractionError("Manifest.db not found at " + manifest.string());
        const fs::file_type type = fs::status(manifest, failure).type();
        // Any other failure to look (no permission) is told by the copy's own error.
        if (type != fs::file_type::none && type != fs::file_type::regular)
            throw IOSBackupExtractionError("Manifest.db at " + manifest.string() + " is not a regular file");
        return EvidenceDatabaseCopy(manifest);
    }())
{
    // A manifest whose "Files" the queries cannot read (not a table, a column
    // missing) makes the backup unreadable before any row is read; every
    // query reads the same columns of it.
    database_.prepare(kManifestQuery);
}

std::vector<BackupFile> BackupManifest::files() const
{
    SQLite::Statement query = database_.prepare(kManifestQuery);
    return readRows(query);
}

std::vector<BackupFile> BackupManifest::files(const std::string& domainPattern,
                                              const std::string& relativePathPattern) const
{
    SQLite::Statement query = database_.prepare(kMatchingQuery);
    query.bind(1, domainPattern);
    query.bind(2, relativePathPattern);
    return readRows(query);
}

std::optional<fs::path> BackupManifest::storedFile(const BackupFile& file) const
{
    if (const std::optional<std::string> reason = refusal(file))
        throw RefusedBackupFile(*reason);
    return refusingUnholdableNames([&]() -> std::optional<fs::path> {
        const fs::path prefixFolder = backup_ / file.fileID.substr(0, 2);
        const fs::path source = prefixFolder / file.fileID;
        const fs::file_status sourceStatus = fs::symlink_status(source);
        if (!fs::exists(sourceStatus))
            return std::nullopt; // listed but not stored
        if (!fs::is_directory(fs::symlink_status(prefixFolder)) || !fs::is_regular_file(sourceStatus))
            throw RefusedBackupFile("its stored file is not a regular file inside the backup");
        return source;
    });
}

BackupManifest::Companions BackupManifest::companions(const std::string& domainPattern,
                                                      const std::string& relativePathPattern) const
{
    SQLite::Statement query = database_.prepare(kCompanionsQuery);
    query.bind(1, domainPattern);
    query.bind(2, relativePathPattern);
    int parameter = 3;
    for (const std::string_view suffix : EvidenceDatabaseCopy::companionSuffixes)
        query.bind(parameter++, std::string(suffix));
    return Companions(*this, readRows(query));
}

BackupManifest::Companions::Companions(const BackupManifest& manifest, std::vector<BackupFile> rows)
    : manifest_(&manifest)
{
    for (BackupFile& row : rows) {
        std::pair<std::string, std::string> name{row.domain, row.relativePath};
        rowsByName_[std::move(name)].push_back(std::move(row));
    }
}

std::vector<EvidenceDatabaseCopy::Companion> BackupManifest::Companions::stored(const BackupFile& database) const
{
    std::vector<EvidenceDatabaseCopy::Companion> companions;
    for (const std::string_view suffix : EvidenceDatabaseCopy::companionSuffixes) {
        const std::string name = database.relativePath + std::string(suffix);
        const auto listed = rowsByName_.find({database.domain, name});
        if (listed == rowsByName_.end())
            continue;
        const std::vector<BackupFile>& rows = listed->second;
        if (rows.size() > 1)
            throw RefusedBackupFile("the manifest lists " + printableText(database.domain + "/" + name)
                                    + " more than once");
        std::optional<fs::path> stored;
        try {
            stored = manifest_->storedFile(rows.front());
        } catch (const RefusedBackupFile& refused) {
            throw RefusedBackupFile("its companion " + rows.front().name() + " (" + printableText(name)
                                    + ") is refused: " + refused.what());
        }
        if (stored)
            companions.push_back({std::string(suffix), std::move(*stored)});
        else if (suffix != "-shm")
            throw RefusedBackupFile("its companion " + rows.front().name() + " (" + printableText(name)
                                    + ") is listed but not stored in the backup");
    }
    return companions;
}

std::vector<std::string> destinationComponents(const BackupFile& file)
{
    if (const std::optional<std::string> reason = refusal(file))
        throw RefusedBackupFile(*reason);
    std::vector<std::string> components = *containedComponents(file.domain);
    const std::vector<std::string> relative = *containedComponents(file.relativePath);
    components.insert(components.end(), relative.begin(), relative.end());
    return components;
}

fs::path replaceableDestination(const fs::path& to, const std::vector<std::string>& components)
{
    const bool plain = std::all_of(components.begin(), components.end(), [](const std::string& component) {
        return !component.empty() && component != "." && component != ".."
            && component.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
    });
    if (components.empty() || !plain)
        throw RefusedBackupFile("the destination does not stay inside " + printableText(to.string()));
    return refusingUnholdableNames([&] {
        // The folders made here, taken back when the row fails, so a refused
        // row leaves no trace in `to`.
        std::vector<fs::path> created;
        try {
            fs::path destination = to;
            for (std::size_t index = 0; index + 1 < components.size(); ++index) {
                destination /= components[index];
                const fs::file_status status = fs::symlink_status(destination);
                if (!fs::exists(status)) {
                    fs::create_directory(destination);
                    created.push_back(destination);
                } else if (!fs::is_directory(status)) {
                    throw RefusedBackupFile(printableText(destination.string()) + " is not a folder");
                }
            }
            destination /= components.back();

            // A file from an earlier run is replaced; anything else in the way
            // (a folder, a link) is left alone.
            const fs::file_status status = fs::symlink_status(destination);
            if (fs::exists(status)) {
                if (!fs::is_regular_file(status))
                    throw RefusedBackupFile(printableText(destination.string())
                                            + " exists and is not a regular file");
                fs::remove(destination);
            }
            return destination;
        } catch (...) {
            for (auto folder = created.rbegin(); folder != created.rend(); ++folder) {
                std::error_code ignored;
                fs::remove(*folder, ignored); // only while empty: never what another writer put there
            }
            throw;
        }
    });
}

} // namespace quarn
