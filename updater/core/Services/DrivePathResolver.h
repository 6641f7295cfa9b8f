#pragma once

#include "core/Utils/FileDescriptor.h"
#include "updater/core/Services/PartitionQueries.h"
#include "updater/core/Services/VolumeIdentity.h"
#include "updater/core/Services/VolumeRoot.h"

#include <deque>
#include <filesystem>
#include <list>
#include <optional>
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
};

// Follows the links a user made on a path of a drive's volume, each only into
// a volume of the same drive: one of the drive's volumes as the disk tool
// lists them mounted, reached through its root once the tool tells that the
// volume mounted there is one the drive holds (`isTheDrives`). Every step goes
// through a folder's descriptor without following a link, so a link swapped in
// after a step was looked at leads nowhere else: what was looked at is what a
// copy from the result reads. Links are followed as the system follows them,
// ".." from a folder reached to its real parent, and no more of them in one
// path than the system follows.
class DrivePathResolver {
public:
    // `disk` is the drive's physical disk ("/dev/disk4").
    DrivePathResolver(const VolumeRoot& volume, std::string disk, VolumeRoot::Wanted isTheDrives,
        const PartitionQueries& queries, const VolumeIdentities& identities);

    // Where `relativePath` below the volume's root leads. A link above the
    // path's own entry leading off the drive counts as the file manager's test
    // counts it: nothing when its target does not exist, else it throws
    // std::runtime_error naming the link, since the entry is not on the drive.
    // Throws std::filesystem::filesystem_error when a step cannot be looked at,
    // and std::runtime_error when the drive's volumes cannot be told.
    DriveEntry resolve(const std::filesystem::path& relativePath);

    // Whether each other volume of the drive that a link led into is still
    // mounted where it was reached, as the disk tool tells.
    bool otherVolumesStillMounted() const;

private:
    enum class Reached { entry, nothing, offTheDrive };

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
    // Walks `rest` from `place`, outside the drive's volumes, by the names
    // alone until a volume of the drive is reached (true); false when the
    // names lead off the drive.
    bool leave(Position& at, std::filesystem::path place, std::deque<std::string>& rest);
    // The drive's volume mounted at `place`, opened when first reached; none
    // when no volume of the drive is mounted there.
    const VolumeRoot* volumeAt(const std::filesystem::path& place);
    // Whether a mount point of the drive's volumes lies below `place`.
    bool leadsToAVolume(const std::filesystem::path& place);
    // The mount points of the drive's volumes, as the disk tool lists them.
    const std::vector<std::filesystem::path>& mountPoints();
    DriveEntry found(Position& at, const std::string& name) const;

    const VolumeRoot& volume_;
    std::string disk_;
    VolumeRoot::Wanted isTheDrives_;
    const PartitionQueries& queries_;
    const VolumeIdentities& identities_;
    std::optional<std::vector<std::filesystem::path>> mountPoints_;
    // Other volumes of the drive reached, opened once; a list keeps them in place.
    std::list<VolumeRoot> reached_;
    int linksFollowed_ = 0;
    std::filesystem::path lastLink_;
};

} // namespace quarn::updater
