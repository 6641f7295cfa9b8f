/*
 * Carries out the file work of the core: listing, copying, moving, removing, measuring,
 * overwriting with random bytes and describing mounted volumes. Removal and copying first turn a
 * path into an open parent folder plus an entry name, then hand both to the folder walk. Secure
 * deletion runs on a thread of its own and overwrites each regular file before removing it. Most
 * failures are thrown as filesystem errors, but folder sizes, profile writing and volume listing
 * report some of them as a zero, an empty result or a log line.
 */
#include "core/Services/FileManagerService.h"

#include "core/Extensions/StringExtensions.h"
#include "core/Models/TemplateFileModel.h"
#include "core/Utils/FileDescriptor.h"
#include "core/Utils/FileURL.h"
#include "core/Utils/FolderWalk.h"
#include "core/Utils/QLogger.h"

#include <openssl/err.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <set>
#include <system_error>

namespace quarn {
namespace fs = std::filesystem;
namespace {

// The code is an errno value, put in the generic category so that callers can compare it with
// std::errc.
[[noreturn]] void throwFileError(const std::string& what, const fs::path& path, int code)
{
    throw fs::filesystem_error(what, path, std::error_code(code, std::generic_category()));
}

[[noreturn]] void throwFileError(const std::string& what, const fs::path& path, const fs::path& other, int code)
{
    throw fs::filesystem_error(what, path, other, std::error_code(code, std::generic_category()));
}

// Does not follow a final link, so a link whose target is gone still counts as an entry.
// FileManagerService::exists() follows it and answers no.
bool entryExists(const fs::path& path)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// Reports EEXIST for whatever occupies the destination, a dangling link included. The check runs
// before the operation and does not reserve the name.
void requireNothingAt(const fs::path& from, const fs::path& to, const char* operation)
{
    if (entryExists(to))
        throwFileError(operation, from, to, EEXIST);
}

// The entry a path names in its folder: that folder, opened through any link
// on its way as a path is, and the entry's name there.
struct PathEntry {
    FileDescriptor folder;
    std::string name;
    fs::path folderPath;
};

PathEntry entryOf(const fs::path& path)
{
    // A trailing slash leaves the path without a file name: "/a/b/" becomes "/a/b", so the entry
    // is "b" in "/a". A bare "b" has no parent and is looked up in the current folder.
    const fs::path named = path.has_filename() ? path : path.parent_path();
    const fs::path folder = named.has_parent_path() ? named.parent_path() : fs::path(".");
    return {openFile(folder, O_RDONLY | O_DIRECTORY), named.filename().string(), folder};
}

void removeTree(const fs::path& path)
{
    const PathEntry entry = entryOf(path);
    removeFolderEntry(entry.folder, entry.name, entry.folderPath);
}

// Does not itself check that the destination is free; copyItem and moveItem do so first.
void copyTree(const fs::path& from, const fs::path& to)
{
    const PathEntry source = entryOf(from);
    const PathEntry copy = entryOf(to);
    copyFolderEntry(source.folder, source.name, copy.folder, copy.name, from, to, false);
}

std::string asciiLowercased(std::string text)
{
    for (char& character : text)
        character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
    return text;
}

// Goes by the leading dot alone; no file-system flag is consulted.
bool isHidden(const fs::path& path)
{
    return path.filename().string().starts_with('.');
}

// Folders the system shows as one file, whose contents folderSize leaves out.
bool isPackage(const fs::path& path)
{
    // Written in lower case because the path's extension is lowercased before the lookup, so
    // "Tool.APP" counts as a package too.
    static const std::set<std::string> packageExtensions{"app", "bundle", "framework", "plugin", "kext",
                                                         "xpc", "appex", "pkg", "mpkg", "rtfd"};
    return packageExtensions.contains(lowercasedPathExtension(path));
}

// Writes random bytes over a regular file from its start, in fixed blocks, one
// more block than the size holds whole. Never opens through a symbolic link,
// so the data written stays inside the file that was named.
void overwriteRegularFile(const fs::path& path)
{
    // O_NONBLOCK keeps the open from waiting on a named pipe that has no reader. O_TRUNC is left
    // out because truncating would release the old blocks, and the random bytes could then land
    // elsewhere.
    FileDescriptor file = openFile(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK, 0, "Failed to open for overwriting");
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        throwFileError("Failed to read the size", path, errno);
    // Tested on the descriptor, so the answer is about the file that was really opened and not
    // about whatever the path names by now.
    if (!S_ISREG(status.st_mode))
        throwFileError("Not a regular file", path, EINVAL);

    const auto size = static_cast<std::uint64_t>(status.st_size);
    // With a block size of B, a file of 2B + 1 bytes gets 3 blocks, one of exactly 2B also gets 3,
    // and an empty one gets 1. The file therefore ends up larger than it was.
    const std::uint64_t blocks = size / FileManagerService::overwriteBlockSize + 1;
    std::array<unsigned char, FileManagerService::overwriteBlockSize> buffer{};
    for (std::uint64_t block = 0; block < blocks; ++block) {
        // The buffer is refilled for each block, so no random block is reused. RAND_bytes returns
        // 1 on success; any other answer stops the overwriting with the error from OpenSSL's
        // queue.
        if (RAND_bytes(buffer.data(), static_cast<int>(buffer.size())) != 1) {
            const auto code = static_cast<int>(ERR_get_error());
            throw FileServiceError("NSOSStatusErrorDomain", code,
                                   "The secure random generator failed (status " + std::to_string(code) + ")");
        }
        file.writeAll(std::string_view(reinterpret_cast<const char*>(buffer.data()), buffer.size()), path);
    }
    file.close(path);
}

// Works depth first, since a folder can go only after its contents. The first failure is thrown
// and ends the walk: items already handled are gone, the rest stay.
void secureDeleteTree(const FileManagerService& service, const fs::path& folder)
{
    for (const auto& item : service.contentsOfDirectory(folder)) {
        const auto status = fs::symlink_status(item); // throws when it cannot be read
        // The status is that of the entry itself, so a link to a folder is not entered. Links and
        // special files are removed without overwriting, which leaves a link's target untouched.
        if (fs::is_directory(status))
            secureDeleteTree(service, item);
        else {
            if (fs::is_regular_file(status))
                overwriteRegularFile(item);
            service.removeItem(item);
        }
    }
    service.removeItem(folder);
}

} // namespace

// Keeps a pointer, so the platform object must outlive this service and its copies, including
// those held by running deletions.
FileManagerService::FileManagerService(const platform::MacPlatform& platform) : platform_(&platform) {}

// Follows links, and a path that cannot be examined, for instance for lack of permission, reads as
// absent.
bool FileManagerService::exists(const fs::path& url) const
{
    std::error_code error;
    return fs::exists(url, error);
}

void FileManagerService::createFolder(const fs::path& url) const
{
    // Anything already at the path ends the call, whatever its kind.
    if (exists(url))
        return;
    fs::create_directories(url);
}

void FileManagerService::removeItem(const fs::path& url) const
{
    // Looks at the entry itself, so a dangling link can be removed as well.
    if (!entryExists(url))
        throwFileError("Failed to remove", url, ENOENT);
    removeTree(url);
}

void FileManagerService::removeContents(const fs::path& folder) const
{
    // The listing is complete before the first removal, so the folder does not change while it is
    // being iterated.
    for (const auto& item : contentsOfDirectory(folder))
        removeTree(item);
}

void FileManagerService::copyItem(const fs::path& from, const fs::path& to) const
{
    requireNothingAt(from, to, "Failed to copy");
    copyTree(from, to);
}

void FileManagerService::moveItem(const fs::path& from, const fs::path& to) const
{
    // Needed because a rename on POSIX silently replaces an existing file at the destination.
    requireNothingAt(from, to, "Failed to move");
    std::error_code error;
    fs::rename(from, to, error);
    if (error == std::errc::cross_device_link) {
        // Another volume: copy, then remove the original.
        copyTree(from, to);
        // Reached only when the copy did not throw, so a failed copy leaves the original in place.
        removeTree(from);
        return;
    }
    if (error)
        throw fs::filesystem_error("Failed to move", from, to, error);
}

std::string FileManagerService::readData(const fs::path& url) const
{
    const FileDescriptor file = openFile(url, O_RDONLY, 0, "Failed to read");
    std::string data;
    std::array<char, 65536> buffer;
    // Reads until a count of 0 and does not rely on the reported size, which can be 0 or out of
    // date for some files.
    while (const std::size_t count = file.readSome(buffer.data(), buffer.size(), url))
        data.append(buffer.data(), count);
    return data;
}

void FileManagerService::write(std::string_view data, const fs::path& url) const
{
    // The mode applies only when the file is created, and the process's umask narrows it; an
    // existing file keeps its own permissions.
    FileDescriptor file = openFile(url, O_WRONLY | O_CREAT | O_TRUNC, 0644, "Failed to write");
    file.writeAll(data, url);
    file.close(url);
}

std::vector<fs::path> FileManagerService::contentsOfDirectory(const fs::path& folder,
                                                              const std::optional<std::string>& fileExtension,
                                                              bool onlyDirectories,
                                                              DirectoryEnumerationOptions options) const
{
    // Lowercased like the extension it is compared with, so "JPG" finds "photo.jpg". It is given
    // without a dot.
    const std::optional<std::string> wantedExtension =
        fileExtension ? std::optional(asciiLowercased(*fileExtension)) : std::nullopt;
    std::vector<fs::path> items;
    // The order is whatever the file system yields, so callers that need a fixed order must sort.
    // A folder that cannot be opened throws.
    for (const auto& entry : fs::directory_iterator(folder)) {
        const fs::path& item = entry.path();
        if (options == DirectoryEnumerationOptions::skipsHiddenFiles && isHidden(item))
            continue;
        if (onlyDirectories) {
            std::error_code error;
            // A link to a folder is not followed and so is left out, as is an entry whose type
            // cannot be read.
            const auto status = entry.symlink_status(error);
            if (error || !fs::is_directory(status))
                continue;
        }
        if (wantedExtension && lowercasedPathExtension(item) != *wantedExtension)
            continue;
        items.push_back(item);
    }
    return items;
}

std::optional<std::uint64_t> FileManagerService::fileSize(const std::string& path) const
{
    struct stat status {};
    // Measures the entry itself: for a link this is the size of the link, not of its target. The
    // result is never empty, since a failure throws.
    if (::lstat(path.c_str(), &status) != 0)
        throwFileError("Failed to read the attributes", path, errno);
    return static_cast<std::uint64_t>(status.st_size);
}

// Sums regular files over the whole tree, leaving out hidden items and packages together with
// their contents. A folder that cannot be opened counts as 0.
std::uint64_t FileManagerService::folderSize(const fs::path& folder) const
{
    std::error_code error;
    fs::recursive_directory_iterator items(folder, fs::directory_options::skip_permission_denied, error);
    if (error)
        return 0;

    // st_blocks counts units of 512 bytes, so a 1-byte file that occupies 8 of them adds 4096.
    std::uint64_t total = 0;
    for (const fs::recursive_directory_iterator end; items != end; items.increment(error)) {
        if (error) {
            QLogger::log("Skipping unreadable file: " + folder.string() + ", error: " + error.message(),
                         QLogger::LogLevel::warning);
            error.clear();
            break;
        }
        const fs::path& item = items->path();
        struct stat status {};
        if (::lstat(item.c_str(), &status) != 0) {
            QLogger::log("Skipping unreadable file: " + item.string() + ", error: " +
                             std::error_code(errno, std::generic_category()).message(),
                         QLogger::LogLevel::warning);
            continue;
        }
        if (S_ISDIR(status.st_mode)) {
            // Affects only the next increment: this folder is not entered, while its siblings
            // still are.
            if (isHidden(item) || isPackage(item))
                items.disable_recursion_pending();
            continue;
        }
        // lstat does not follow links, so a link is not a regular file here and its target is not
        // counted.
        if (isHidden(item) || !S_ISREG(status.st_mode))
            continue;
        // Allocated space, not the logical length.
        total += static_cast<std::uint64_t>(status.st_blocks) * 512;
    }
    return total;
}

// Both names go through the same cleaning before they are compared, and the extension is matched
// separately, so the name is passed without one. When several files match, the first one listed
// wins.
fs::path FileManagerService::fileURL(const std::string& fileName, const fs::path& folder,
                                     std::string_view fileExtension) const
{
    const std::string wanted = cleanLowercased(fileName);
    for (const auto& item : contentsOfDirectory(folder, std::string(fileExtension))) {
        if (cleanLowercased(item.stem().string()) == wanted)
            return item;
    }
    throw FileServiceError("FileManagerService", 404,
                           "File not found for: " + fileName + " in " + percentEncodedPath(folder));
}

// Does not throw for text that cannot be encoded or a file that cannot be written; both are logged
// and give an empty result.
std::optional<fs::path> FileManagerService::writeArtifactsToFile(const std::vector<Artifact>& artifacts,
                                                                 const fs::path& folder, const std::string& fileName,
                                                                 SupportedFileExtensions fileExtension) const
{
    QLogger::log("writeArtifactsToFile(_:at:fileName:fileExtension:)", QLogger::LogLevel::info);

    TemplateFileModel profile{1, "ileapp", {}};
    profile.plugins.reserve(artifacts.size());
    // An artifact without a key still adds an empty string, so the list keeps one entry per
    // artifact, in the same order.
    for (const auto& artifact : artifacts)
        profile.plugins.push_back(artifact.key().value_or(""));

    std::string profileText;
    try {
        // The text is complete before the file is opened, so a key that cannot be encoded does not
        // truncate an existing profile.
        profileText = profile.toJSON().dump(2); // members sorted by name
    } catch (const nlohmann::json::exception&) { // a key that is not UTF-8
        QLogger::log("Error: Failed to encode TemplateFileModel", QLogger::LogLevel::info);
        return std::nullopt;
    }

    const fs::path url = folder / (fileName + "." + std::string(value(fileExtension)));
    // The name check throws inside this block on purpose: a refused name ends like a failed write,
    // logged and with an empty result.
    try {
        // A separator would let the name leave the folder, and an absolute name
        // would replace it altogether.
        if (fileName.find('/') != std::string::npos)
            throwFileError("The file name holds a path separator", fileName, EINVAL);
        write(profileText, url);
    } catch (const fs::filesystem_error& error) {
        QLogger::log(std::string("Error writing to file: ") + error.what(), QLogger::LogLevel::info);
        return std::nullopt;
    }
    QLogger::log("Profile written to: " + percentEncodedPath(url), QLogger::LogLevel::info);
    return url;
}

std::future<void> FileManagerService::overwriteFile(const fs::path& url) const
{
    // Errors surface when get() is called on the future. A future from std::async waits in its
    // destructor, so a caller that drops it blocks until the overwriting is done.
    return std::async(std::launch::async, [url] { overwriteRegularFile(url); });
}

std::future<void> FileManagerService::secureDeleteFile(const fs::path& url) const
{
    // Holds its own copies of the service and the path, so neither has to outlive the call. If the
    // overwriting throws, the removal is skipped and the file stays.
    return std::async(std::launch::async, [service = *this, url] {
        overwriteRegularFile(url);
        service.removeItem(url);
    });
}

std::future<void> FileManagerService::secureDeleteFolder(const fs::path& folder) const
{
    return std::async(std::launch::async, [service = *this, folder] { secureDeleteTree(service, folder); });
}

std::vector<DriveModel> FileManagerService::fetchMountedDrives() const
{
    // Every field read below needs its key here: a property not asked for arrives empty and would
    // turn into a default such as "Unknown" or false.
    const auto volumes = fetchMountedVolumes(
        {VolumeResourceKey::volumeUUIDString, VolumeResourceKey::volumeName, VolumeResourceKey::volumeTypeName,
         VolumeResourceKey::volumeSubtype, VolumeResourceKey::volumeIsRemovable, VolumeResourceKey::volumeIsLocal,
         VolumeResourceKey::volumeIsInternal, VolumeResourceKey::volumeIsEncrypted, VolumeResourceKey::creationDate},
        platform::VolumeEnumerationOptions::none);
    // A failed listing gives the same empty list as a system with no volumes.
    if (!volumes)
        return {};
    // Two absent UUIDs count as equal, as the volume properties compare.
    const std::optional<std::string> bootUuid = platform_->volumeUuid("/");

    std::vector<DriveModel> drives;
    drives.reserve(volumes->size());
    for (const auto& volume : *volumes) {
        DriveModel drive;
        drive.uuid_ = volume.uuid;
        drive.name_ = volume.name.value_or("Unknown");
        drive.url_ = volume.mountPoint;
        drive.typeName_ = volume.typeName;
        drive.subtype_ = volume.subtype;
        drive.isRemovable_ = volume.isRemovable.value_or(false);
        drive.isLocal_ = volume.isLocal.value_or(false);
        drive.isInternal_ = volume.isInternal.value_or(false);
        drive.isEncrypted_ = volume.isEncrypted.value_or(false);
        if (volume.creationDate)
            drive.creationDate_ = std::chrono::time_point_cast<Date::duration>(*volume.creationDate);
        drive.isBootVolume_ = volume.uuid == bootUuid;
        drives.push_back(std::move(drive));
    }
    return drives;
}

std::optional<std::vector<platform::MountedVolume>> FileManagerService::fetchMountedVolumes(
    const std::vector<VolumeResourceKey>& keys, platform::VolumeEnumerationOptions options) const
{
    auto volumes = platform_->mountedVolumes(options);
    if (!volumes)
        return std::nullopt;
    // Takes the value as auto& because the properties are optionals of different types.
    const auto keepIfWanted = [&keys](VolumeResourceKey key, auto& value) {
        if (std::ranges::find(keys, key) == keys.end())
            value.reset();
    };
    // Clears the properties that were not asked for. The mount point has no key and is kept, so
    // with volumeName alone a volume still has its name and mount point, but no UUID.
    for (auto& volume : *volumes) {
        keepIfWanted(VolumeResourceKey::volumeUUIDString, volume.uuid);
        keepIfWanted(VolumeResourceKey::volumeName, volume.name);
        keepIfWanted(VolumeResourceKey::volumeTypeName, volume.typeName);
        keepIfWanted(VolumeResourceKey::volumeSubtype, volume.subtype);
        keepIfWanted(VolumeResourceKey::volumeIsRemovable, volume.isRemovable);
        keepIfWanted(VolumeResourceKey::volumeIsLocal, volume.isLocal);
        keepIfWanted(VolumeResourceKey::volumeIsInternal, volume.isInternal);
        keepIfWanted(VolumeResourceKey::volumeIsEncrypted, volume.isEncrypted);
        keepIfWanted(VolumeResourceKey::creationDate, volume.creationDate);
    }
    return volumes;
}

} // namespace quarn
