#pragma once

#include "core/Utils/FileDescriptor.h"
#include "updater/core/Services/VolumeIdentity.h"

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace quarn::updater {

// A mount point's path by its names alone: "/Volumes/LIVE/" is "/Volumes/LIVE".
std::filesystem::path mountPointPath(const std::string& path);
// Whether two paths name one mount point.
bool sameMountPoint(const std::string& one, const std::string& other);

// The root folder of a volume, opened once the disk tool told that the volume
// mounted there is the one wanted. What is read or written through it stays
// on that volume, whatever is mounted at its mount point later: another drive's
// volume there is never reached.
class VolumeRoot {
public:
    using Wanted = std::function<bool(const DescribedVolume&)>;

    // The folder at `mountPoint`, when the volume the tool describes as mounted
    // exactly there is `wanted` and the folder is that volume's root before
    // and after the tool is asked; none otherwise.
    static std::optional<VolumeRoot> open(const std::string& mountPoint, const VolumeIdentities& identities,
        const Wanted& wanted);

    // Whether the volume is still mounted at its mount point, its root the folder opened.
    bool stillMounted(const VolumeIdentities& identities) const;
    // Whether the other is the same folder.
    bool isSameFolder(const VolumeRoot& other) const { return device_ == other.device_ && inode_ == other.inode_; }

    const FileDescriptor& folder() const { return folder_; }
    const std::string& mountPoint() const { return volume_.mountPoint; }
    const DescribedVolume& volume() const { return volume_; }

private:
    VolumeRoot(FileDescriptor folder, DescribedVolume volume, dev_t device, ino_t inode);
    // Whether `mountPoint` names the opened folder now.
    bool namesTheFolder(const std::string& mountPoint) const;

    FileDescriptor folder_;
    DescribedVolume volume_;
    dev_t device_;
    ino_t inode_;
};

} // namespace quarn::updater
