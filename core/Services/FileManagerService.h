#pragma once

#include "core/Models/Artifact.h"
#include "core/Models/DriveModel.h"
#include "core/Utils/SupportedFileExtensions.h"
#include "platform/MacPlatform.h"

#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// An error the file service makes itself (the file system's own errors are
// passed on as std::filesystem::filesystem_error). what() is the description.
class FileServiceError : public std::runtime_error {
public:
    FileServiceError(std::string domain, int code, const std::string& description)
        : std::runtime_error(description), domain_(std::move(domain)), code_(code)
    {
    }
    const std::string& domain() const { return domain_; }
    int code() const { return code_; }

private:
    std::string domain_;
    int code_;
};

// How contentsOfDirectory lists a folder.
enum class DirectoryEnumerationOptions {
    none,
    skipsHiddenFiles, // leaves out items whose name starts with "."
};

// Properties of a mounted volume that a volume listing fetches with each mount point.
enum class VolumeResourceKey {
    volumeUUIDString,
    volumeName,
    volumeTypeName,
    volumeSubtype,
    volumeIsRemovable,
    volumeIsLocal,
    volumeIsInternal,
    volumeIsEncrypted,
    creationDate,
};

// The core's file-system service: files, folders and mounted volumes. It keeps
// no state of its own besides the platform it asks about volumes, so one
// instance may be used from any thread. File-system failures are thrown as
// std::filesystem::filesystem_error; operations that only answer a question
// never throw. Byte blocks are held in std::string.
class FileManagerService {
public:
    // `platform` answers the volume questions; it must outlive the service.
    explicit FileManagerService(const platform::MacPlatform& platform = platform::MacPlatform::current());

    // True when something exists at the path, a symbolic link when its target exists.
    bool exists(const std::filesystem::path& url) const;

    // Creates the folder with every missing parent; does nothing when anything
    // (a folder or a file) already exists there.
    void createFolder(const std::filesystem::path& url) const;

    // Removes the file, or the folder with everything in it (a link, not its target).
    void removeItem(const std::filesystem::path& url) const;

    // Removes every item in the folder, hidden ones too, in listing order; the
    // first failure ends the call and the items not reached stay.
    void removeContents(const std::filesystem::path& folder) const;

    // Copy or move a file or a folder tree; fail when anything exists at `to`.
    void copyItem(const std::filesystem::path& from, const std::filesystem::path& to) const;
    void moveItem(const std::filesystem::path& from, const std::filesystem::path& to) const;

    // The whole file; and a plain (not atomic) write that creates or replaces it.
    // Parent folders are not created.
    std::string readData(const std::filesystem::path& url) const;
    void write(std::string_view data, const std::filesystem::path& url) const;

    // The folder's immediate items in listing order, unsorted. `fileExtension`
    // (without the dot) keeps items whose extension matches ignoring case; the
    // empty text keeps items without one. `onlyDirectories` keeps folders (not
    // links to folders).
    std::vector<std::filesystem::path> contentsOfDirectory(
        const std::filesystem::path& folder, const std::optional<std::string>& fileExtension = std::nullopt,
        bool onlyDirectories = false, DirectoryEnumerationOptions options = DirectoryEnumerationOptions::none) const;

    // Size of the item itself (a link's own size, not its target's).
    std::optional<std::uint64_t> fileSize(const std::string& path) const;

    // Space the regular files below the folder occupy on the volume; hidden
    // items and package contents are left out; unreadable items are logged and
    // skipped. 0 for a folder that cannot be read.
    std::uint64_t folderSize(const std::filesystem::path& folder) const;

    // The first item of the folder with the extension whose base name matches
    // `fileName` once both are lower-cased and stripped of "-", "_", "." and blanks.
    // Throws FileServiceError "FileManagerService" 404 when none matches.
    std::filesystem::path fileURL(const std::string& fileName, const std::filesystem::path& folder,
                                  std::string_view fileExtension) const;

    // Writes the plugin profile of the artifacts (their keys in order, "" for an
    // artifact without one) as folder/fileName.extension, replacing an existing
    // file; parent folders are not created. A fileName holding "/" is refused, so
    // the profile always lands in `folder`. Failures are logged, and give nothing.
    std::optional<std::filesystem::path> writeArtifactsToFile(const std::vector<Artifact>& artifacts,
                                                              const std::filesystem::path& folder,
                                                              const std::string& fileName,
                                                              SupportedFileExtensions fileExtension) const;

    // Overwrites a regular file once with random bytes in 4096-byte blocks, from
    // its start, without following a symbolic link. Runs on its own thread.
    std::future<void> overwriteFile(const std::filesystem::path& url) const;
    // overwriteFile, then removeItem.
    std::future<void> secureDeleteFile(const std::filesystem::path& url) const;
    // Overwrites and removes every regular file below the folder, depth first,
    // then the folders. Links and other special items are removed without being
    // written through. The first error ends the operation.
    std::future<void> secureDeleteFolder(const std::filesystem::path& folder) const;

    // One record per mounted volume, hidden ones included, in the platform's order.
    std::vector<DriveModel> fetchMountedDrives() const;
    // The mounted volumes the platform lists with `options`, in its order, each
    // with its mount point and the properties named in `keys`; the others are
    // left empty. Nothing when the platform gives no list.
    std::optional<std::vector<platform::MountedVolume>> fetchMountedVolumes(
        const std::vector<VolumeResourceKey>& keys, platform::VolumeEnumerationOptions options) const;

    static constexpr std::size_t overwriteBlockSize = 4096;

private:
    const platform::MacPlatform* platform_;
};

} // namespace quarn
