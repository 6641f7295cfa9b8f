/*
 * Ties an open folder descriptor to the volume diskutil describes at the same mount point. The
 * folder is opened first, the tool is asked second, and the path is looked up again last; device
 * and inode numbers must agree across these steps. stillMounted repeats the last two against the
 * values kept at opening.
 */
#include "updater/core/Services/VolumeRoot.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

namespace quarn::updater {

std::filesystem::path mountPointPath(const std::string& path)
{
    std::filesystem::path mountPoint = std::filesystem::path(path).lexically_normal();
    // Normalising keeps a trailing slash as an empty file name, which parent_path drops; "/"
    // itself is left whole.
    if (!mountPoint.has_filename() && mountPoint != mountPoint.root_path())
        mountPoint = mountPoint.parent_path();
    return mountPoint;
}

bool sameMountPoint(const std::string& one, const std::string& other)
{
    return mountPointPath(one) == mountPointPath(other);
}

VolumeRoot::VolumeRoot(FileDescriptor folder, DescribedVolume volume, dev_t device, ino_t inode)
    : folder_(std::move(folder)),
      volume_(std::move(volume)),
      device_(device),
      inode_(inode)
{
}

std::optional<VolumeRoot> VolumeRoot::open(const std::string& mountPoint, const VolumeIdentities& identities,
    const Wanted& wanted)
{
    FileDescriptor folder(::open(mountPoint.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened {};
    if (!folder.isOpen() || ::fstat(folder.get(), &opened) != 0)
        return std::nullopt;
    auto volume = identities.describe(mountPoint);
    // The tool describes the volume holding a path, so a plain folder at the mount point would
    // yield the volume around it. Comparing mount points rules that out before wanted is asked.
    if (!volume || !sameMountPoint(volume->mountPoint, mountPoint) || !wanted(*volume))
        return std::nullopt;
    VolumeRoot root(std::move(folder), std::move(*volume), opened.st_dev, opened.st_ino);
    // The folder opened before the tool was asked is still the one mounted
    // there after it: it is the root of the volume the tool described.
    if (!root.namesTheFolder(mountPoint))
        return std::nullopt;
    return root;
}

bool VolumeRoot::namesTheFolder(const std::string& mountPoint) const
{
    struct stat named {};
    // lstat does not follow a link, so a link placed at the mount point fails the comparison.
    return ::lstat(mountPoint.c_str(), &named) == 0 && named.st_dev == device_ && named.st_ino == inode_;
}

bool VolumeRoot::stillMounted(const VolumeIdentities& identities) const
{
    const auto now = identities.describe(volume_.mountPoint);
    return now && sameMountPoint(now->mountPoint, volume_.mountPoint) && now->identity == volume_.identity
        && namesTheFolder(volume_.mountPoint);
}

} // namespace quarn::updater
