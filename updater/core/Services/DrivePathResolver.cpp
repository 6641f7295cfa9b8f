/*
 * Turns a path below a volume's root into a folder descriptor plus an entry name, following links
 * by hand so that it knows when a path leaves the drive. `resolve` runs `walk`, which steps
 * through folders by descriptor. When an absolute link or a ".." above a root leads out, `walk`
 * hands the remaining names to `leave`, which goes on by plain paths until they run out or a
 * volume of the drive is met, where `walk` takes over again. The link count, the last link and the
 * place outside are members shared by these steps, so one resolver serves one `resolve` at a time.
 */
#include "updater/core/Services/DrivePathResolver.h"

#include "core/Utils/FileDescriptor.h"
#include "updater/core/Utils/FolderTree.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <stdexcept>

namespace quarn::updater {
namespace {

namespace fs = std::filesystem;

// The most links the system follows in one path (MAXSYMLINKS); a path needing
// more leads round in a loop, and to nothing.
constexpr int mostLinks = 40;

[[noreturn]] void cannotRead(const fs::path& shown, int code)
{
    throw fs::filesystem_error("Failed to read", shown, std::error_code(code, std::generic_category()));
}

// The names of a path, as the system takes them: "" and "." change nothing.
std::deque<std::string> componentsOf(const std::string& path)
{
    std::deque<std::string> components;
    std::size_t start = 0;
    // The bound includes `path.size()`, so an empty path still makes one pass and yields nothing.
    // For "a/b" the passes start at 0 and 2; the last sets `start` to 4, past the size of 3, and
    // ends the loop.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        std::string component = path.substr(start, end - start);
        // ".." is kept, because what it leads to depends on the folder reached once the links
        // before it are followed: "x/../y" is not always "y".
        if (!component.empty() && component != ".")
            components.push_back(std::move(component));
        start = end + 1;
    }
    return components;
}

// What the file manager's test (links followed) takes for nothing there.
bool meansNothingThere(int code) { return code == ENOENT || code == ENOTDIR || code == ELOOP; }

// A link's text, for messages; empty when it cannot be read.
std::string linkText(const fs::path& link)
{
    std::error_code unreadable;
    return fs::read_symlink(link, unreadable).string();
}

} // namespace

LinkNotFollowedError::LinkNotFollowedError(const fs::path& link, const std::string& target,
    const std::string& volumeName, const fs::path& mountPoint)
    : std::runtime_error("The link " + link.string() + " on the drive leads to " + target + ", on the drive's volume "
          + volumeName + ", and could not be followed there: the volume did not mount at " + mountPoint.string()
          + ". What it leads to may be on the drive and was not backed up; the drive was not erased. Make sure the "
            "volume " + volumeName + " mounts there, or put what the link leads to in the link's place, to update "
            "the drive.")
{
}

// The volume, the queries and the identities are held by reference and must outlive the resolver.
// The folder of mount points is made canonical because `requireFollowable` compares it with a
// place whose links have already been followed.
DrivePathResolver::DrivePathResolver(const VolumeRoot& volume, std::string disk, VolumeRoot::Wanted isTheDrives,
    const PartitionQueries& queries, const VolumeIdentities& identities, const fs::path& volumesFolder,
    MountVolumeNamed mountVolumeNamed)
    : volume_(volume),
      disk_(std::move(disk)),
      isTheDrives_(std::move(isTheDrives)),
      queries_(queries),
      identities_(identities),
      volumesFolder_(fs::weakly_canonical(volumesFolder)),
      mountVolumeNamed_(std::move(mountVolumeNamed))
{
}

fs::path DrivePathResolver::Position::shown() const
{
    fs::path path = volume->mountPoint();
    for (const std::string& folderName : folders)
        path /= folderName;
    return path;
}

DrivePathResolver::Position DrivePathResolver::atRoot(const VolumeRoot& volume) const
{
    // The descriptor is a duplicate, since a walk replaces it and a result moves it away, while
    // the volume's own must stay open for later walks.
    return {&volume, {}, volume.folder().duplicate(volume.mountPoint())};
}

DriveEntry DrivePathResolver::resolve(const fs::path& relativePath)
{
    // Both walks below count against the same limit, so the count starts anew here and not in
    // `walk`. The listed mount points and the opened volumes are kept from one call to the next.
    linksFollowed_ = 0;
    lastLink_.clear();
    Position at = atRoot(volume_);
    std::string name;
    // The first walk stops at the path's own entry even when that is a link, so that a link
    // leading off the drive can still be returned as itself.
    switch (walk(at, componentsOf(relativePath.string()), false, name)) {
    case Reached::nothing:
        return {};
    case Reached::offTheDrive:
        // A folder above the entry leads off the drive: the path reaches its
        // content on the Mac, as any path does.
        return foundOffTheDrive();
    case Reached::entry:
    case Reached::onTheDrive:
        break;
    }
    struct stat status {};
    if (::fstatat(at.folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        cannotRead(at.shown() / name, errno);
    if (!S_ISLNK(status.st_mode))
        return found(at, name);

    // The path's own entry is a link: what it leads to is copied, when that
    // is on the drive, since the erase takes it away.
    FileDescriptor linkFolder = at.folder.duplicate(at.shown());
    // The second walk moves `at` to wherever the link leads, so the link's own folder and path are
    // taken before it starts.
    const fs::path linkShown = at.shown() / name;
    std::string reached;
    switch (walk(at, {name}, true, reached)) {
    case Reached::entry:
    case Reached::onTheDrive:
        return found(at, reached);
    case Reached::nothing:
        return {};
    case Reached::offTheDrive:
        break;
    }
    // Kept as the link itself, and counted as the file manager's test counts it.
    struct stat target {};
    // With no flags the system follows the whole chain of links, so `target` describes what is at
    // its end and not the link.
    if (::fstatat(linkFolder.get(), name.c_str(), &target, 0) != 0) {
        if (meansNothingThere(errno))
            return {};
        cannotRead(linkShown, errno);
    }
    return {DriveEntry::Kind::linkOffTheDrive, std::move(linkFolder), name, S_ISDIR(target.st_mode), linkShown};
}

// Takes the descriptor out of `at`, which cannot be used for further steps afterwards.
DriveEntry DrivePathResolver::found(Position& at, const std::string& name) const
{
    struct stat status {};
    if (::fstatat(at.folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        cannotRead(at.shown() / name, errno);
    // A link now where none was: the path changed while it was followed.
    if (S_ISLNK(status.st_mode))
        cannotRead(at.shown() / name, EAGAIN);
    fs::path shown = at.shown() / name;
    return {DriveEntry::Kind::found, std::move(at.folder), name, S_ISDIR(status.st_mode), std::move(shown)};
}

DriveEntry DrivePathResolver::foundOffTheDrive() const
{
    // The place is real: every link on the way to it was followed.
    const fs::path& place = placeOffTheDrive_;
    // "/" has neither a parent to open nor a name to give in it, so it cannot be expressed as an
    // entry.
    if (!place.has_relative_path())
        throw std::runtime_error(linkLeavingTheDrive_.string() + " leads to the root of the Mac, which is not kept "
            "as a configuration");
    const std::string name = place.filename().string();
    FileDescriptor folder = openFile(place.parent_path(), O_RDONLY | O_DIRECTORY, 0, "Failed to open");
    struct stat status {};
    if (::fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (meansNothingThere(errno))
            return {};
        cannotRead(place, errno);
    }
    // A link now where none was: the path changed while it was followed.
    if (S_ISLNK(status.st_mode))
        cannotRead(place, EAGAIN);
    std::error_code unresolved;
    // The link may lead to a folder above the entry: with `cfg` leading to /Users/a/cfg, the path
    // `cfg/x` has the place /Users/a/cfg/x, but the link leads to /Users/a/cfg. When that can no
    // longer be resolved, the place itself stands in.
    fs::path ledTo = fs::canonical(linkLeavingTheDrive_, unresolved);
    return {DriveEntry::Kind::foundOffTheDrive, std::move(folder), name, S_ISDIR(status.st_mode), place,
        linkLeavingTheDrive_, unresolved ? place : std::move(ledTo)};
}

// `rest` is a queue of names still to take. Each pass takes one from the front, and a link puts
// its target's names there instead, so `at` is a real folder at the start of each pass.
DrivePathResolver::Reached DrivePathResolver::walk(Position& at, std::deque<std::string> rest, bool followLast,
    std::string& name)
{
    while (!rest.empty()) {
        std::string component = std::move(rest.front());
        rest.pop_front();
        if (component == "..") {
            // Below the root, ".." drops the last real folder name. At the root it leads out to
            // the folder holding the mount point: from /Volumes/D the walk goes on in /Volumes
            // with the names left in `rest`.
            if (!at.folders.empty()) {
                at.folders.pop_back();
                reopen(at);
            } else if (const Reached outside = leave(at, mountPointPath(at.volume->mountPoint()).parent_path(), rest);
                       outside != Reached::onTheDrive) {
                return outside;
            }
            continue;
        }
        struct stat status {};
        if (::fstatat(at.folder.get(), component.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                return Reached::nothing;
            cannotRead(at.shown() / component, errno);
        }
        const bool last = rest.empty();
        if (S_ISLNK(status.st_mode) && (!last || followLast)) {
            // The fortieth link is still followed; the forty-first ends the walk as nothing there.
            if (++linksFollowed_ > mostLinks)
                return Reached::nothing;
            lastLink_ = at.shown() / component;
            const std::string target = FolderTree::linkTarget(at.folder, component, lastLink_);
            if (target.empty())
                return Reached::nothing;
            std::deque<std::string> targetComponents = componentsOf(target);
            // With "x/y" to walk and `x` leading to "p/q", `rest` goes from "y" to "p", "q", "y".
            // A relative target needs no other change, since `at` is still the folder holding the
            // link.
            rest.insert(rest.begin(), targetComponents.begin(), targetComponents.end());
            // An absolute target starts from the Mac's root even when it leads back to the same
            // volume. For /Volumes/D/x, `leave` takes "Volumes" and "D", finds the volume mounted
            // there, and returns with "x" left for this loop.
            if (target.front() == '/')
                if (const Reached outside = leave(at, "/", rest); outside != Reached::onTheDrive)
                    return outside;
            continue;
        }
        if (last) {
            name = std::move(component);
            return Reached::entry;
        }
        // More names follow, and only a folder can hold them.
        if (!S_ISDIR(status.st_mode))
            return Reached::nothing;
        if (!enter(at, component)) {
            // Changed since it was looked at: looked at again, within the same bound.
            if (++linksFollowed_ > mostLinks)
                return Reached::nothing;
            rest.push_front(std::move(component));
        }
    }
    // The walk ended on a folder itself (a link to ".." or "x/."): the entry
    // is that folder, in its parent.
    if (at.folders.empty())
        throw std::runtime_error(at.shown().string() + " is the root of a volume, which is not kept as a configuration");
    name = at.folders.back();
    at.folders.pop_back();
    reopen(at);
    return Reached::entry;
}

// `O_NOFOLLOW` and `O_DIRECTORY` make the open fail if the folder was replaced by a link or a file
// after `walk` looked at it. On false, `at` is unchanged, so the same name can be looked at again
// from the same folder.
bool DrivePathResolver::enter(Position& at, const std::string& name) const
{
    FileDescriptor next(::openat(at.folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.isOpen()) {
        if (errno == ELOOP || errno == ENOTDIR || errno == ENOENT)
            return false;
        cannotRead(at.shown() / name, errno);
    }
    at.folder = std::move(next);
    at.folders.push_back(name);
    return true;
}

// `at.folders` must already hold the wanted names; the descriptor is replaced to match them. With
// no names left, the path below the root is empty.
void DrivePathResolver::reopen(Position& at) const
{
    fs::path below;
    for (const std::string& folderName : at.folders)
        below /= folderName;
    at.folder = FolderTree::openFolder(at.volume->folder(), below, false, at.volume->mountPoint());
}

// Takes names off the caller's `rest`, so that after `onTheDrive` the walk continues with exactly
// those not yet used. `at` changes only in that case.
DrivePathResolver::Reached DrivePathResolver::leave(Position& at, fs::path place, std::deque<std::string>& rest)
{
    linkLeavingTheDrive_ = lastLink_;
    for (;;) {
        // Tested before `rest` is found empty, so a link ending right at a mount point counts as
        // on the drive.
        if (const VolumeRoot* volume = volumeAt(place)) {
            at = atRoot(*volume);
            return Reached::onTheDrive;
        }
        if (rest.empty()) {
            placeOffTheDrive_ = std::move(place);
            return Reached::offTheDrive;
        }
        const std::string component = std::move(rest.front());
        rest.pop_front();
        if (component == "..") {
            // `place` holds no links, so dropping its last name gives the real parent; the parent
            // of "/" is "/" itself.
            place = place.parent_path();
            continue;
        }
        // Must come before `lstat`: the folder of an unmounted volume may not exist, and the path
        // would then pass for leading to nothing although its content is on the drive.
        requireFollowable(place, component);
        fs::path next = place / component;
        struct stat status {};
        if (::lstat(next.c_str(), &status) != 0) {
            if (meansNothingThere(errno))
                return Reached::nothing;
            cannotRead(next, errno);
        }
        if (S_ISLNK(status.st_mode)) {
            // A link on the Mac, followed as the system follows it.
            if (++linksFollowed_ > mostLinks)
                return Reached::nothing;
            lastLink_ = next;
            const std::string target = linkText(next);
            if (target.empty())
                return Reached::nothing;
            std::deque<std::string> targetComponents = componentsOf(target);
            rest.insert(rest.begin(), targetComponents.begin(), targetComponents.end());
            if (target.front() == '/')
                place = "/";
            continue;
        }
        // A file can only end the path; with names left, even "..", there is nothing there.
        if (!S_ISDIR(status.st_mode) && !rest.empty())
            return Reached::nothing;
        place = std::move(next);
    }
}

void DrivePathResolver::requireFollowable(const fs::path& place, const std::string& name)
{
    const fs::path mountPoint = place / name;
    // The callback, which may mount a volume, is asked last, and only for a name directly in the
    // folder of mount points where no volume of the drive is mounted yet. A false answer leaves
    // the name an ordinary folder of the Mac.
    if (place != volumesFolder_ || volumeAt(mountPoint) || !mountVolumeNamed_ || !mountVolumeNamed_(name))
        return;
    // Mounted now, or not: the disk tool is asked again where the drive's volumes are.
    mountPoints_.reset();
    // A volume can mount under another name: if "Data" comes up at "/Volumes/Data 1", the link's
    // /Volumes/Data still does not lead to it.
    if (!volumeAt(mountPoint))
        throw LinkNotFollowedError(linkLeavingTheDrive_, linkText(linkLeavingTheDrive_), name, mountPoint);
}

const VolumeRoot* DrivePathResolver::volumeAt(const fs::path& place)
{
    // Answered without the disk tool's list, which is asked for only when some other place has to
    // be judged.
    if (place == mountPointPath(volume_.mountPoint()))
        return &volume_;
    if (std::ranges::find(mountPoints(), place) == mountPoints().end())
        return nullptr;
    for (const VolumeRoot& volume : reached_)
        if (place == mountPointPath(volume.mountPoint()))
            return &volume;
    auto volume = VolumeRoot::open(place.string(), identities_, isTheDrives_);
    // Returning null here would make the place count as off the drive, and the drive's own content
    // would be taken for the Mac's.
    if (!volume)
        throw std::runtime_error("The volume mounted at " + place.string()
            + " could not be told to be the drive's, as the disk tool listed it");
    return &reached_.emplace_back(std::move(*volume));
}

const std::vector<fs::path>& DrivePathResolver::mountPoints()
{
    if (!mountPoints_) {
        std::vector<fs::path> listed;
        for (const auto& [volumeName, mountPoint] : queries_.mountedVolumes(disk_))
            listed.push_back(mountPointPath(mountPoint));
        // The volume read is mounted; a listing without it tells nothing of the drive.
        if (std::ranges::find(listed, mountPointPath(volume_.mountPoint())) == listed.end())
            throw std::runtime_error("The disk tool does not list the volume mounted at " + volume_.mountPoint()
                + " among the drive's volumes");
        // Stored only once the list has passed the test above, so after a throw the next call asks
        // the disk tool again.
        mountPoints_ = std::move(listed);
    }
    return *mountPoints_;
}

// Covers all calls to `resolve` so far, in the order the volumes were first reached. The
// resolver's own volume is not among them, as `volumeAt` answers for it before it looks at
// `reached_`.
std::vector<VolumeIdentity> DrivePathResolver::volumesLedInto() const
{
    std::vector<VolumeIdentity> volumes;
    for (const VolumeRoot& volume : reached_)
        volumes.push_back(volume.volume().identity);
    return volumes;
}

bool DrivePathResolver::otherVolumesStillMounted() const
{
    // True when no link led into another volume. The resolver's own volume is not tested here.
    return std::ranges::all_of(reached_, [this](const VolumeRoot& volume) { return volume.stillMounted(identities_); });
}

} // namespace quarn::updater
