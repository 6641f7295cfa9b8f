#pragma once

#include "core/Utils/FileDescriptor.h"
#include "updater/core/Services/PartitionQueries.h"
#include "updater/core/Services/VolumeIdentity.h"
#include "updater/core/Services/VolumeRoot.h"

#include <deque>
#include <filesystem>
#include <functional>
#include <list>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quarn::updater {

// What a path below a volume's root leads to on the volume's drive.
struct DriveEntry {
    enum class Kind {
        // An entry on one of the drive's volumes, not a link: `name` in `folder`.
        found,
        // The path's own entry is a link leading off the drive to something
        // that exists: `name` in `folder` is the link itself.
        linkOffTheDrive,
        // A link above the path's own entry leads off the drive: `name` in
        // `folder` is what the path reaches on the Mac, not a link.
        foundOffTheDrive,
        // Nothing: no entry, or links leading nowhere or round in a loop.
        nothing,
    };

    Kind kind = Kind::nothing;
    FileDescriptor folder{};
    std::string name;
    // Whether it is a folder, or a link leading to one.
    bool isFolder = false;
    // Its path through its volume's mount point, for messages.
    std::filesystem::path shown;
    // For `foundOffTheDrive`: the drive's link that leads off it, and the
    // place on the Mac it leads to.
    std::filesystem::path linkLeavingTheDrive{};
    std::filesystem::path placeOnTheMac{};
};

// A link on the drive leads below the mount-point folder of one of the drive's
// volumes, and cannot be followed there: the volume does not mount, or not
// where the link leads. What it leads to may be on the drive, which must not
// be erased.
class LinkNotFollowedError : public std::runtime_error {
public:
    // `mountPoint` the folder where the link leads the volume `volumeName` to be.
    LinkNotFollowedError(const std::filesystem::path& link, const std::string& target, const std::string& volumeName,
        const std::filesystem::path& mountPoint);
};

// Follows the links a user made on a path of a drive's volume to where the
// system reaches by them. On the drive, each step goes through a folder's
// descriptor without following a link, so a link swapped in after a step was
// looked at leads nowhere else: what was looked at is what a copy from the
// result reads. Off the drive, the place is followed by its names, links on
// the Mac followed as the system follows them, until it reaches one of the
// drive's volumes as the disk tool lists them mounted, entered through its
// root once the tool tells that the volume mounted there is one the drive
// holds (`isTheDrives`). Links are followed ".." from a folder reached to its
// real parent, and no more of them in one path than the system follows.
class DrivePathResolver {
public:
    // Mounts the drive's volume of that name when it is not mounted; false
    // when the drive has no volume of that name.
    using MountVolumeNamed = std::function<bool(const std::string& volumeName)>;

    // `disk` is the drive's physical disk ("/dev/disk4"); `volumesFolder` the
    // Mac's folder of mount points, where a volume of the drive that a link
    // names by its folder there is mounted through `mountVolumeNamed`.
    DrivePathResolver(const VolumeRoot& volume, std::string disk, VolumeRoot::Wanted isTheDrives,
        const PartitionQueries& queries, const VolumeIdentities& identities, const std::filesystem::path& volumesFolder,
        MountVolumeNamed mountVolumeNamed);

    // Where `relativePath` below the volume's root leads. A link leading
    // nowhere (a stale link to a drive not connected, a file since removed)
    // counts as nothing there, as the file manager's test counts it; one
    // leading below the mount-point folder of a volume of the drive that
    // cannot be followed throws LinkNotFollowedError. Throws
    // std::filesystem::filesystem_error when a step cannot be looked at, and
    // std::runtime_error when the drive's volumes cannot be told.
    DriveEntry resolve(const std::filesystem::path& relativePath);

    // Whether each other volume of the drive that a link led into is still
    // mounted where it was reached, as the disk tool tells.
    bool otherVolumesStillMounted() const;
    // The other volumes of the drive that links led into, whatever was found there.
    std::vector<VolumeIdentity> volumesLedInto() const;

private:
    enum class Reached { entry, nothing, offTheDrive, onTheDrive };

    // A folder reached: a volume and the real folders below its root.
    struct Position {
        const VolumeRoot* volume;
        std::vector<std::string> folders;
        FileDescriptor folder;

        std::filesystem::path shown() const;
    };

    Position atRoot(const VolumeRoot& volume) const;
    // Walks `rest` from `at`, following each link met, the last component's
    // too when `followLast`. At `entry`, `at` holds the entry `name`.
    Reached walk(Position& at, std::deque<std::string> rest, bool followLast, std::string& name);
    // Goes into the folder `name` of `at`; false when it is no folder any more.
    bool enter(Position& at, const std::string& name) const;
    // Opens the folder `at` names again, from its volume's root.
    void reopen(Position& at) const;
    // Walks `rest` from `place`, a real folder outside the drive's volumes,
    // following each link met, until a volume of the drive is reached
    // (`onTheDrive`, `at` its root); `offTheDrive` when `rest` ends off the
    // drive, at `placeOffTheDrive_`.
    Reached leave(Position& at, std::filesystem::path place, std::deque<std::string>& rest);
    // When `name` in the Mac's folder of mount points names a volume of the
    // drive: mounts it when it is not, and throws LinkNotFollowedError unless
    // a volume of the drive is then mounted there.
    void requireFollowable(const std::filesystem::path& place, const std::string& name);
    // The drive's volume mounted at `place`, opened when first reached; none
    // when no volume of the drive is mounted there.
    const VolumeRoot* volumeAt(const std::filesystem::path& place);
    // The mount points of the drive's volumes, as the disk tool lists them.
    const std::vector<std::filesystem::path>& mountPoints();
    DriveEntry found(Position& at, const std::string& name) const;
    // The entry at `placeOffTheDrive_`, reached through a link leading off the drive.
    DriveEntry foundOffTheDrive() const;

    const VolumeRoot& volume_;
    std::string disk_;
    VolumeRoot::Wanted isTheDrives_;
    const PartitionQueries& queries_;
    const VolumeIdentities& identities_;
    std::filesystem::path volumesFolder_;
    MountVolumeNamed mountVolumeNamed_;
    std::optional<std::vector<std::filesystem::path>> mountPoints_;
    // Other volumes of the drive reached, opened once; a list keeps them in place.
    std::list<VolumeRoot> reached_;
    int linksFollowed_ = 0;
    std::filesystem::path lastLink_;
    // The last link that led off the drive, and the place off it a walk ended at.
    std::filesystem::path linkLeavingTheDrive_;
    std::filesystem::path placeOffTheDrive_;
};

} // namespace quarn::updater
