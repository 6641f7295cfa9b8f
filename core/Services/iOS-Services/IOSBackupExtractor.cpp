#include "core/Services/iOS-Services/IOSBackupExtractor.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace quarn {

namespace fs = std::filesystem;

namespace {

constexpr const char* kManifestQuery = "    SELECT fileID, domain, relativePath FROM Files WHERE flags=1";

// A row's refusal, reported and skipped; the extraction goes on with the next row.
class RefusedRow : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string textColumn(const SQLite::Statement& query, const char* name, std::size_t row)
{
    const SQLite::Column column = query.getColumn(name);
    if (!column.isText())
        throw IOSBackupExtractionError("Manifest.db row " + std::to_string(row) + ": " + name + " is not text");
    return column.getString();
}

std::vector<IOSBackupExtractor::BackupFile> readManifest(const fs::path& manifest)
{
    SQLite::Database database(manifest.string()); // read-only: the backup is never changed
    SQLite::Statement query(database, kManifestQuery);
    std::vector<IOSBackupExtractor::BackupFile> files;
    while (query.executeStep()) {
        const std::size_t row = files.size() + 1;
        files.push_back({textColumn(query, "fileID", row), textColumn(query, "domain", row),
                         textColumn(query, "relativePath", row)});
    }
    return files;
}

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

// <to>/<components...>, creating the missing folders; an existing component
// that is not a real folder (a file, or a link to anywhere) refuses the row.
fs::path destinationInside(const fs::path& to, const std::vector<std::string>& components)
{
    fs::path destination = to;
    for (std::size_t index = 0; index + 1 < components.size(); ++index) {
        destination /= components[index];
        const fs::file_status status = fs::symlink_status(destination);
        if (!fs::exists(status))
            fs::create_directory(destination);
        else if (!fs::is_directory(status))
            throw RefusedRow(destination.string() + " is not a folder");
    }
    return destination / components.back();
}

} // namespace

IOSBackupExtractor::IOSBackupExtractor(std::ostream& output)
    : output_(&output)
{
}

std::future<void> IOSBackupExtractor::extractAllFiles(fs::path from, fs::path to) const
{
    return std::async(std::launch::async, [this, from = std::move(from), to = std::move(to)] { extract(from, to); });
}

void IOSBackupExtractor::extract(const fs::path& from, const fs::path& to) const
{
    const fs::path manifest = from / "Manifest.db";
    if (!fs::is_regular_file(manifest))
        throw IOSBackupExtractionError("Manifest.db not found at " + manifest.string());

    const std::vector<BackupFile> files = readManifest(manifest);
    *output_ << "Found " << files.size() << " files to extract...\n";

    fs::create_directories(to);
    for (const BackupFile& file : files) {
        if (const std::optional<std::string> reason = refusal(file)) {
            *output_ << "Refused " << file.fileID << ": " << *reason << '\n';
            continue;
        }
        const fs::path prefixFolder = from / file.fileID.substr(0, 2);
        const fs::path source = prefixFolder / file.fileID;
        const fs::file_status sourceStatus = fs::symlink_status(source);
        if (!fs::exists(sourceStatus))
            continue; // listed but not stored: nothing to copy
        if (!fs::is_directory(fs::symlink_status(prefixFolder)) || !fs::is_regular_file(sourceStatus)) {
            *output_ << "Refused " << file.fileID << ": its stored file is not a regular file inside the backup\n";
            continue;
        }
        try {
            copyFile(file, source, to);
        } catch (const RefusedRow& refused) {
            *output_ << "Refused " << file.fileID << ": " << refused.what() << '\n';
        }
    }
    *output_ << "Extraction complete. Files are in " << to.string() << '\n';
}

std::optional<std::string> IOSBackupExtractor::refusal(const BackupFile& file)
{
    if (!isPlainHexName(file.fileID))
        return "the file identifier is not a hexadecimal name";
    if (!containedComponents(file.domain))
        return "the domain \"" + file.domain + "\" leads outside the destination";
    const auto relative = containedComponents(file.relativePath);
    if (!relative || relative->empty())
        return "the relative path \"" + file.relativePath + "\" does not name a file inside its domain";
    return std::nullopt;
}

void IOSBackupExtractor::copyFile(const BackupFile& file, const fs::path& source, const fs::path& to) const
{
    std::vector<std::string> components = *containedComponents(file.domain);
    const std::vector<std::string> relative = *containedComponents(file.relativePath);
    components.insert(components.end(), relative.begin(), relative.end());
    const fs::path destination = destinationInside(to, components);

    // A copy from an earlier extraction is replaced; anything else in the way
    // (a folder, a link) is left alone and the row refused.
    const fs::file_status status = fs::symlink_status(destination);
    if (fs::exists(status)) {
        if (!fs::is_regular_file(status))
            throw RefusedRow(destination.string() + " exists and is not a regular file");
        fs::remove(destination);
    }
    fs::copy_file(source, destination);
}

} // namespace quarn
