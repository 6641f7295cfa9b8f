#include "updater/core/Services/BackupService.h"

#include "platform/HostPaths.h"
#include "updater/core/Services/DrivePathResolver.h"
#include "updater/core/Services/PrivateFolder.h"
#include "core/Utils/FolderWalk.h"
#include "updater/core/Utils/FolderTree.h"
#include "updater/core/Utils/ISO8601.h"
#include "updater/core/Utils/Uppercased.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string_view>

namespace quarn::updater {
namespace {

using Status = BackupItem::BackupItemStatus;

std::string lastPathComponent(const std::string& path)
{
    return mountPointPath(path).filename().string();
}

// Volume names are compared upper-cased, as drive detection and the restore
// compare them: a LIVE volume renamed "live" is still the drive's LIVE.
bool sameVolumeName(std::string_view one, std::string_view other)
{
    return uppercased(one) == uppercased(other);
}

bool isVolume(const PartitionInfo& partition)
{
    return !partition.identifier.empty() && !partition.name.empty();
}

// The drive's volume of that name; requireTableVolumesNamed has made sure
// that there is at most one.
const PartitionInfo* volumeNamed(const DriveInfo& drive, const std::string& volumeName)
{
    for (const PartitionInfo& partition : drive.partitions)
        if (isVolume(partition) && sameVolumeName(partition.name, volumeName))
            return &partition;
    return nullptr;
}

VolumeIdentity identityOf(const DriveInfo& drive, const PartitionInfo& volume)
{
    return {volume.identifier, volume.volumeUuid, DiskIdentifier::fromNode(drive.physicalDiskNode), drive.usbSerial};
}

// "Sonoma (disk5s5)"
std::string describedVolume(const PartitionInfo& volume)
{
    return volume.name + " (" + volume.identifier + ")";
}

// The volume as a message names it: by its identifier as well when another
// volume of the drive has its name.
std::string shownName(const DriveInfo& drive, const PartitionInfo& volume)
{
    const auto sharingItsName = std::ranges::count_if(drive.partitions,
        [&volume](const PartitionInfo& other) { return isVolume(other) && sameVolumeName(other.name, volume.name); });
    return sharingItsName > 1 ? describedVolume(volume) : volume.name;
}

// "LIVE", "LIVE and SONOMA", "A, B and C"
std::string listedNames(const std::vector<std::string>& names)
{
    std::string text;
    for (std::size_t index = 0; index < names.size(); ++index)
        text += (index == 0 ? "" : index + 1 == names.size() ? " and " : ", ") + names[index];
    return text;
}

// Whether `relativePath` is on the volume, read through its root, or meets a
// link there: the volume's configurations may be where the link leads.
bool holdsPath(const VolumeRoot& root, const std::filesystem::path& relativePath)
{
    std::filesystem::path reached;
    for (const std::filesystem::path& component : relativePath) {
        reached /= component;
        // No link on the way to it: each folder before it was looked at.
        struct stat status {};
        if (::fstatat(root.folder().get(), reached.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        if (S_ISLNK(status.st_mode))
            return true;
    }
    return true;
}

// Whether anything is at `path`: a link is there whatever it leads to.
bool entryAt(const std::filesystem::path& path)
{
    std::error_code absent;
    return std::filesystem::exists(std::filesystem::symlink_status(path, absent));
}

// Whether the volume described is one of the drive's, told by its identity.
VolumeRoot::Wanted isOneOfTheDrives(const DriveInfo& drive)
{
    return [&drive](const DescribedVolume& found) {
        return std::ranges::any_of(drive.partitions,
            [&](const PartitionInfo& volume) { return isVolume(volume) && identityOf(drive, volume) == found.identity; });
    };
}

FileDescriptor openRunFolderEntry(const std::filesystem::path& folder)
{
    return openFile(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW, 0, "Failed to open");
}

std::string_view reasonText(UnrestoredItem::Reason reason)
{
    switch (reason) {
    case UnrestoredItem::Reason::volumeNotMounted: return "volume not mounted";
    case UnrestoredItem::Reason::backupSourceMissing: return "backup source missing";
    case UnrestoredItem::Reason::copyFailed: return "copy failed";
    case UnrestoredItem::Reason::volumeNameShared: return "more than one volume of its name";
    case UnrestoredItem::Reason::linkLeadsNowhere: return "its link leads nowhere";
    }
    return {};
}

// "SONOMA/Applications/… (volume not mounted), LIVE/… (copy failed)"
std::string unrestoredDescription(const std::vector<UnrestoredItem>& items)
{
    std::string text;
    for (const auto& [item, reason] : items) {
        if (!text.empty())
            text += ", ";
        text += item.volumeName + "/" + item.relativePath + " (" + std::string(reasonText(reason)) + ")";
    }
    return text;
}

} // namespace

struct BackupService::RunReads {
    // Each table volume the run looked at and each volume a row's link led
    // into: what tells the drive right before the erase.
    VolumesRead volumesRead;
    // The drive's volumes mounted to follow links into them.
    std::vector<const PartitionInfo*> mounted;
    // Links leading off the drive, each told of once.
    std::vector<std::filesystem::path> offTheDrive;
};

VolumeNotMountedError::VolumeNotMountedError(std::string volumeName)
    : std::runtime_error("The volume " + volumeName + " of the drive is not mounted where its configurations were read "
          "and could not be read again, so they were not all backed up; the drive was not erased."),
      volumeName_(std::move(volumeName))
{
}

RenamedVolumeError::RenamedVolumeError(std::string volumeName, std::string expectedName)
    : std::runtime_error("The volume " + volumeName + " of the drive holds configurations of its " + expectedName
          + " volume, which the drive no longer has under that name, so they were not backed up; the drive was not "
            "erased. Name the volume " + expectedName + " again to update the drive."),
      volumeName_(std::move(volumeName)),
      expectedName_(std::move(expectedName))
{
}

UnreadableVolumeError::UnreadableVolumeError(std::string volumeName, std::vector<std::string> expectedNames)
    : std::runtime_error([&] {
          const bool one = expectedNames.size() == 1;
          const std::string expected = listedNames(expectedNames);
          return "The volume " + volumeName + " of the drive could not be mounted and read, so the backup cannot tell "
              "whether it holds configurations of its " + expected + (one ? " volume" : " volumes")
              + ", which the drive no longer has under " + (one ? "that name" : "those names")
              + "; the drive was not erased. Make sure the volume " + volumeName + " mounts, or name the "
              + (one ? "volume that holds them " : "volumes that hold them ") + expected + " again, to update the drive.";
      }()),
      volumeName_(std::move(volumeName)),
      expectedNames_(std::move(expectedNames))
{
}

DuplicateVolumeNameError::DuplicateVolumeNameError(std::string volumeName, std::vector<std::string> volumes)
    : std::runtime_error([&] {
          std::string list;
          for (const std::string& volume : volumes)
              list += (list.empty() ? "" : ", ") + volume;
          return "The drive has more than one volume named " + volumeName + " (" + list
              + "), so the backup cannot tell which one holds its configurations; the drive was not erased. Give "
                "each volume of the drive a name of its own to update the drive.";
      }()),
      volumeName_(std::move(volumeName)),
      volumes_(std::move(volumes))
{
}

UnrestoredConfigurationsError::UnrestoredConfigurationsError(std::vector<UnrestoredItem> items)
    : std::runtime_error(unrestoredDescription(items)),
      items_(std::move(items))
{
}

const std::vector<BackupService::BackupPath>& BackupService::defaultBackupPaths()
{
    static const std::vector<BackupPath> paths{
        {"LIVE", "QuarnVesk Resources/.Support/iOSSupport/Templates"},
        {"LIVE", "QuarnVesk Resources/.Support/macSupport/Templates"},
        {"LIVE", "QuarnVesk Resources/.Support/macSupport/FileSearch Support/file_search_support.sqlite"},
        {"LIVE", "QuarnVesk Resources/Configuration"},
        {"LIVE", "Quarn Tessel Resources/network_shares.sqlite"},
        {"SONOMA", "Applications/Quarn Tessel Resources/network_shares.sqlite"},
    };
    return paths;
}

BackupService::BackupService(std::filesystem::path homeFolder, FileManagerService fileManagerSvc, LogFunction log,
    Clock clock, std::shared_ptr<RsyncService> rsyncService, DiskTools diskTools, const platform::MacPlatform& platform)
    : fileManagerSvc_(std::move(fileManagerSvc)),
      backupPaths_(defaultBackupPaths()),
      backupRoot_(std::move(homeFolder) / "QUARN_TESSEL_BACKUP"),
      log_(std::move(log)),
      clock_(std::move(clock)),
      rsyncService_(std::move(rsyncService)),
      diskTools_(diskTools),
      queries_(diskTools),
      identities_(std::move(diskTools), platform),
      volumesFolder_(platform::HostPaths::volumesFolder())
{
}

BackupManifest BackupService::backup(const DriveInfo& drive)
{
    requireTableVolumesNamed(drive);
    const std::lock_guard lock(callMutex_);
    const auto runTime = clock_();
    // A folder of its own, even when the clock gives the time of an earlier
    // run, whose copies may be all that is left of a drive. The copies may
    // hold the credentials of the drive's network shares.
    const std::filesystem::path runFolder = createNewPrivateFolder(backupRoot_, iso8601String(runTime));
    log_("Backup directory: " + runFolder.string(), QLogger::LogLevel::info);

    struct TableVolume {
        std::string name;
        const PartitionInfo* volume;
        std::optional<VolumeRoot> root; // where its rows were read
    };
    std::vector<TableVolume> volumes;
    for (const std::string& volumeName : tableVolumeNames()) {
        const PartitionInfo* volume = volumeNamed(drive, volumeName);
        if (!volume)
            continue;
        std::optional<VolumeRoot> root;
        if (volume->mountPoint)
            root = VolumeRoot::open(*volume->mountPoint, identities_,
                [identity = identityOf(drive, *volume)](const DescribedVolume& found) { return found.identity == identity; });
        volumes.push_back({volumeName, volume, std::move(root)});
    }

    std::vector<std::optional<BackupItem>> rows(backupPaths_.size());
    RunReads reads;
    const auto unmountFollowed = [&] {
        for (const PartitionInfo* volume : reads.mounted)
            unmountAgain(*volume, "follow links into it", "following links into it");
    };
    try {
        for (std::size_t row = 0; row < backupPaths_.size(); ++row)
            for (const TableVolume& volume : volumes)
                if (volume.root && volume.name == backupPaths_[row].volumeName)
                    rows[row] = backUp(drive, backupPaths_[row], *volume.root, runFolder, reads);
        for (const TableVolume& volume : volumes)
            readAgainWhereMounted(drive, *volume.volume, volume.name, volume.root, runFolder, rows, reads);
    } catch (...) {
        unmountFollowed();
        throw;
    }
    unmountFollowed();

    std::vector<BackupItem> items;
    for (auto& row : rows)
        if (row)
            items.push_back(std::move(*row));
    BackupManifest manifest{.timestamp = runTime,
        .backupPath = runFolder.string(),
        .driveSerial = drive.serialNumber,
        .items = std::move(items),
        .volumesRead = std::move(reads.volumesRead)};
    fileManagerSvc_.write(manifest.encode(), runFolder / "manifest.json");

    const auto backedUp = std::ranges::count(manifest.items, Status::backed_up, &BackupItem::status);
    log_("Backup complete: " + std::to_string(backedUp) + "/" + std::to_string(manifest.items.size()) + " items", QLogger::LogLevel::info);
    return manifest;
}

std::vector<std::string> BackupService::tableVolumeNames() const
{
    std::vector<std::string> volumeNames;
    for (const BackupPath& row : backupPaths_)
        if (std::ranges::find(volumeNames, row.volumeName) == volumeNames.end())
            volumeNames.push_back(row.volumeName);
    return volumeNames;
}

void BackupService::requireTableVolumesNamed(const DriveInfo& drive) const
{
    const std::vector<std::string> tableNames = tableVolumeNames();
    // Volumes sharing a name the table uses: which of them it means cannot be
    // told. The drive's description tells, without mounting anything. Other
    // names are the user's own, and the backup reads none of their volumes.
    for (const std::string& volumeName : tableNames) {
        std::vector<std::string> named;
        for (const PartitionInfo& volume : drive.partitions)
            if (isVolume(volume) && sameVolumeName(volume.name, volumeName))
                named.push_back(describedVolume(volume));
        if (named.size() > 1)
            throw DuplicateVolumeNameError(volumeName, std::move(named));
    }
    std::vector<std::string> absentNames;
    std::ranges::copy_if(tableNames, std::back_inserter(absentNames),
        [&drive](const std::string& volumeName) { return !volumeNamed(drive, volumeName); });
    if (absentNames.empty())
        return;
    // A renamed table volume: its configurations are on a volume the backup
    // would not read. Every other volume of the drive is looked at, mounted or
    // not; one that cannot be looked at may be it.
    std::optional<std::string> unreadable;
    for (const PartitionInfo& volume : drive.partitions) {
        const auto namedByTheTable = [&volume](const std::string& tableName) { return sameVolumeName(volume.name, tableName); };
        if (!isVolume(volume) || std::ranges::any_of(tableNames, namedByTheTable))
            continue;
        std::optional<std::string> held;
        const bool looked = lookAt(drive, volume, [&](const VolumeRoot& root) {
            for (const BackupPath& row : backupPaths_)
                if (!held && std::ranges::find(absentNames, row.volumeName) != absentNames.end()
                    && holdsPath(root, row.relativePath))
                    held = row.volumeName;
        });
        if (held)
            throw RenamedVolumeError(shownName(drive, volume), *held);
        if (!looked && !unreadable)
            unreadable = shownName(drive, volume);
    }
    if (unreadable)
        throw UnreadableVolumeError(*unreadable, absentNames);
}

bool BackupService::lookAt(const DriveInfo& drive, const PartitionInfo& volume,
    const std::function<void(const VolumeRoot&)>& look) const
{
    const std::string name = volume.name;
    bool mounted = false;
    const auto mounting = [&] {
        log_("Volume " + name + " of the drive is not mounted; mounting it to look for configurations",
            QLogger::LogLevel::info);
    };
    std::optional<VolumeRoot> root = mountedRoot(drive, volume, mounting, mounted);
    const bool looked = root.has_value();
    std::exception_ptr lookFailure;
    if (root) {
        try {
            look(*root);
        } catch (...) {
            lookFailure = std::current_exception();
        }
    }
    // Its root folder is closed before the volume is unmounted: an open folder keeps it busy.
    root.reset();
    if (mounted)
        unmountAgain(volume, "look for configurations", "looking for configurations");
    if (lookFailure)
        std::rethrow_exception(lookFailure);
    return looked;
}

void BackupService::unmountAgain(const PartitionInfo& volume, const std::string& purpose,
    const std::string& after) const
{
    try {
        diskTools_.diskutil({"unmount", volume.identifier});
        log_("Volume " + volume.name + " of the drive unmounted again after " + after, QLogger::LogLevel::info);
    } catch (const std::exception& error) {
        // No configuration is at risk: it was only read.
        log_("Volume " + volume.name + " of the drive, mounted to " + purpose + ", could not be unmounted again: "
                + error.what(),
            QLogger::LogLevel::warning);
    }
}

bool BackupService::mountToFollowLinks(const DriveInfo& drive, const std::string& volumeName,
    RunReads& reads) const
{
    // A link names a volume by its mount point's folder, which has the volume's name as it is.
    const auto named = std::ranges::find_if(drive.partitions,
        [&volumeName](const PartitionInfo& volume) { return isVolume(volume) && volume.name == volumeName; });
    if (named == drive.partitions.end())
        return false;
    bool mounted = false;
    // Its root is not kept: the link's walk opens it where the disk tool tells it is mounted.
    mountedRoot(drive, *named, [&] {
        log_("Volume " + volumeName + " of the drive is not mounted; mounting it to follow links into it",
            QLogger::LogLevel::info);
    }, mounted);
    if (mounted && std::ranges::find(reads.mounted, &*named) == reads.mounted.end())
        reads.mounted.push_back(&*named);
    return true;
}

std::optional<VolumeRoot> BackupService::mountedRoot(const DriveInfo& drive, const PartitionInfo& volume,
    const std::function<void()>& mounting, bool& mounted) const
{
    const auto attempt = [&]() -> std::optional<VolumeRoot> {
        // The disk tool tells where the volume is mounted; a folder of its name is no proof.
        std::optional<std::string> mountedAt;
        try {
            mountedAt = queries_.volumeMountPoint(volume.identifier);
            if (!mountedAt) {
                mounting();
                if (diskTools_.mountVolume(volume.identifier)) {
                    mounted = true;
                    mountedAt = queries_.volumeMountPoint(volume.identifier);
                }
            }
        } catch (const std::exception&) {
            // Where it is mounted, if anywhere, cannot be told: it is not mounted a second time.
            return std::nullopt;
        }
        if (!mountedAt)
            return std::nullopt;
        // Its identifier may have passed to another disk's volume since the drive was found.
        return VolumeRoot::open(*mountedAt, identities_,
            [identity = identityOf(drive, volume)](const DescribedVolume& found) { return found.identity == identity; });
    };
    if (auto root = attempt())
        return root;
    // A mount the disk tool held back, or a description it failed to give, may come at the next request.
    log_("Volume " + volume.name + " of the drive could not be read; trying again", QLogger::LogLevel::warning);
    return attempt();
}

BackupItem BackupService::backUp(const DriveInfo& drive, const BackupPath& row, const VolumeRoot& root,
    const std::filesystem::path& runFolder, RunReads& reads)
{
    // Read from whether or not the row is there: the drive is told by it.
    reads.volumesRead.add(root.volume().identity.volumeUuid);
    const auto& [volumeName, relativePath] = row;
    const std::filesystem::path destination = runFolder / volumeName / relativePath;
    const auto failed = [this, &row](const std::exception& error, bool isDirectory) {
        log_("Failed to back up " + row.relativePath + ": " + error.what(), QLogger::LogLevel::warning);
        return BackupItem{row.relativePath, row.volumeName, isDirectory, Status::failed};
    };
    // The links a user made on the row's path lead where the system reaches
    // by them, on the drive, which the erase takes away, or off it.
    DrivePathResolver paths(root, drive.physicalDiskNode, isOneOfTheDrives(drive), queries_, identities_,
        volumesFolder_, [&](const std::string& name) { return mountToFollowLinks(drive, name, reads); });
    const auto noteVolumesLedInto = [&] {
        for (const VolumeIdentity& volume : paths.volumesLedInto())
            reads.volumesRead.add(volume.volumeUuid);
    };
    DriveEntry entry;
    try {
        entry = paths.resolve(relativePath);
    } catch (const LinkNotFollowedError&) {
        // What it leads to may be on the drive: the run stops before the erase.
        noteVolumesLedInto();
        throw;
    } catch (const std::exception& error) {
        noteVolumesLedInto();
        return failed(error, false);
    }
    noteVolumesLedInto();
    if (entry.kind == DriveEntry::Kind::nothing)
        return {relativePath, volumeName, false, Status::missing};
    try {
        fileManagerSvc_.createFolder(destination.parent_path());
        // Flushed to the disk before the write, once for all (BackupRunRecords).
        copyFolderEntry(entry.folder, entry.name, openRunFolderEntry(destination.parent_path()),
            destination.filename().string(), entry.shown, destination, false);
        if (!paths.otherVolumesStillMounted())
            throw std::runtime_error("a volume of the drive that its path leads into went away during the copy");
    } catch (const std::exception& error) {
        return failed(error, entry.isFolder);
    }
    log_("Backed up: " + volumeName + "/" + relativePath, QLogger::LogLevel::debug);
    if (entry.kind == DriveEntry::Kind::foundOffTheDrive
        && std::ranges::find(reads.offTheDrive, entry.linkLeavingTheDrive) == reads.offTheDrive.end()) {
        reads.offTheDrive.push_back(entry.linkLeavingTheDrive);
        log_("The link " + entry.linkLeavingTheDrive.string() + " leads off the drive to "
                + entry.placeOnTheMac.string() + " on the Mac: the configurations reached through it are put back "
                  "on the drive as files and folders, and " + entry.placeOnTheMac.string()
                + " on the Mac is no longer linked from the drive",
            QLogger::LogLevel::warning);
    }
    return {relativePath, volumeName, entry.isFolder, Status::backed_up};
}

BackupItem BackupService::backUpAgain(const DriveInfo& drive, const BackupPath& row, const VolumeRoot& root,
    const std::filesystem::path& runFolder, RunReads& reads)
{
    // What an earlier copy of the row left in this run's own folder.
    const std::filesystem::path copy = runFolder / row.volumeName / row.relativePath;
    if (entryAt(copy))
        fileManagerSvc_.removeItem(copy);
    return backUp(drive, row, root, runFolder, reads);
}

void BackupService::readAgainWhereMounted(const DriveInfo& drive, const PartitionInfo& volume,
    const std::string& volumeName, const std::optional<VolumeRoot>& readFrom, const std::filesystem::path& runFolder,
    std::vector<std::optional<BackupItem>>& items, RunReads& reads)
{
    bool mountedAgain = false;
    const std::optional<VolumeRoot> root = mountedRoot(drive, volume,
        [&] { log_("Volume " + volumeName + " is not mounted; mounting it again", QLogger::LogLevel::warning); },
        mountedAgain);
    if (!root)
        throw VolumeNotMountedError(volumeName);
    if (mountedAgain || !readFrom || !readFrom->isSameFolder(*root)) {
        log_("Reading volume " + volumeName + " again at " + root->mountPoint(), QLogger::LogLevel::info);
        for (std::size_t row = 0; row < backupPaths_.size(); ++row)
            if (backupPaths_[row].volumeName == volumeName)
                items[row] = backUpAgain(drive, backupPaths_[row], *root, runFolder, reads);
    }
    // A volume unmounted and mounted again at the same place during the
    // copies looks as it did to the disk tool, but a path read while it was
    // away may have looked missing, and a folder whose copy spanned that
    // moment failed. Each such row is read again with the volume seen mounted
    // just before and just after, so that `missing` and `failed` describe the
    // volume itself.
    for (std::size_t row = 0; row < backupPaths_.size(); ++row) {
        if (backupPaths_[row].volumeName != volumeName || (items[row] && items[row]->status == Status::backed_up))
            continue;
        requireStillMounted(*root, volumeName);
        items[row] = backUpAgain(drive, backupPaths_[row], *root, runFolder, reads);
        requireStillMounted(*root, volumeName);
    }
}

void BackupService::requireStillMounted(const VolumeRoot& root, const std::string& volumeName) const
{
    if (!root.stillMounted(identities_))
        throw VolumeNotMountedError(volumeName);
}

std::vector<VolumeRoot> BackupService::restoreTargets(const std::string& volumeName,
    const std::vector<std::string>& mountPaths, const DriveIdentity& drive) const
{
    // The mount points the write left, and the drive's volumes as its listing
    // tells now: the final remount may have mounted the volume beside another
    // that took its folder ("LIVE 1").
    std::vector<std::string> candidates;
    std::ranges::copy_if(mountPaths, std::back_inserter(candidates),
        [&](const std::string& path) { return sameVolumeName(lastPathComponent(path), volumeName); });
    try {
        for (const auto& volume : queries_.mountedVolumes("/dev/" + drive.physicalDisk)) {
            const auto isTheVolumes = [&volume](const std::string& path) { return sameMountPoint(path, volume.second); };
            if (sameVolumeName(volume.first, volumeName) && std::ranges::none_of(candidates, isTheVolumes))
                candidates.push_back(volume.second);
        }
    } catch (const std::exception&) {
        // The mount points the write left are still looked at.
    }
    const auto wanted = [&](const DescribedVolume& found) {
        return sameVolumeName(found.name, volumeName) && drive.holds(found.identity);
    };
    std::vector<VolumeRoot> roots;
    for (const std::string& mountPath : candidates)
        if (auto root = VolumeRoot::open(mountPath, identities_, wanted))
            if (std::ranges::none_of(roots, [&](const VolumeRoot& other) {
                    return other.volume().identity == root->volume().identity;
                }))
                roots.push_back(std::move(*root));
    return roots;
}

std::vector<UnrestoredItem> BackupService::restore(const BackupManifest& manifest,
    const std::vector<std::string>& mountPaths, const DriveIdentity& drive)
{
    const std::lock_guard lock(callMutex_);
    const std::filesystem::path runFolder = manifest.backupPath;
    std::vector<UnrestoredItem> unrestored;
    for (const BackupItem& item : manifest.items) {
        if (item.status != Status::backed_up)
            continue;
        // The mount points are as the write left them: the disk tool tells
        // which volume is mounted there now.
        const std::vector<VolumeRoot> roots = restoreTargets(item.volumeName, mountPaths, drive);
        if (roots.empty()) {
            log_("Volume " + item.volumeName + " not mounted, skipping restore of " + item.relativePath,
                QLogger::LogLevel::warning);
            unrestored.push_back({item, UnrestoredItem::Reason::volumeNotMounted});
            continue;
        }
        if (roots.size() > 1) {
            log_("The drive has more than one volume named " + item.volumeName + ", skipping restore of "
                    + item.relativePath,
                QLogger::LogLevel::warning);
            unrestored.push_back({item, UnrestoredItem::Reason::volumeNameShared});
            continue;
        }
        const VolumeRoot& root = roots.front();
        const std::filesystem::path source = runFolder / item.volumeName / item.relativePath;
        // A link saved as the link itself is there whatever it leads to from the run folder.
        if (!entryAt(source)) {
            log_("Backup source missing: " + source.string(), QLogger::LogLevel::warning);
            unrestored.push_back({item, UnrestoredItem::Reason::backupSourceMissing});
            continue;
        }
        if (const auto reason = putBack(item, source, root))
            unrestored.push_back({item, *reason});
    }
    log_("Configuration restore complete", QLogger::LogLevel::info);
    return unrestored;
}

std::optional<UnrestoredItem::Reason> BackupService::putBack(const BackupItem& item,
    const std::filesystem::path& source, const VolumeRoot& root)
{
    const std::filesystem::path relative(item.relativePath);
    const std::filesystem::path target = std::filesystem::path(root.mountPoint()) / relative;
    const std::string name = relative.filename().string();
    std::optional<std::string> failure;
    std::optional<std::string> linkLeadingNowhere;
    try {
        // Every folder, removal and copy through the volume's root: a volume
        // mounted at its place meanwhile is never written. Each file and
        // folder made is on the disk once the copy returns.
        const FileDescriptor folder = FolderTree::openFolder(root.folder(), relative.parent_path(), true,
            root.mountPoint());
        // A copy that fails leaves nothing at the item's path: a part of it
        // would be taken for the configuration by a later backup.
        FolderTree::removeEntry(folder, name, target);
        FolderTree::copyEntryIntoPlace(openRunFolderEntry(source.parent_path()), name, folder, name, source, target);
        // A link kept as the link itself is the configuration only where it
        // leads to something, as the file manager's test counts it.
        struct stat reached {};
        if (std::filesystem::is_symlink(std::filesystem::symlink_status(source))
            && ::fstatat(folder.get(), name.c_str(), &reached, 0) != 0)
            linkLeadingNowhere = std::filesystem::read_symlink(source).string();
    } catch (const std::exception& error) {
        failure = error.what();
    }
    // Copied while its volume was away, the item may not be reachable on the
    // volume: it is put back again once the volume is mounted.
    if (!root.stillMounted(identities_)) {
        log_("Volume " + item.volumeName + " went away during the restore of " + item.relativePath,
            QLogger::LogLevel::warning);
        return UnrestoredItem::Reason::volumeNotMounted;
    }
    if (failure) {
        log_("Failed to restore " + item.relativePath + ": " + *failure, QLogger::LogLevel::warning);
        return UnrestoredItem::Reason::copyFailed;
    }
    if (linkLeadingNowhere) {
        log_("Failed to restore " + item.relativePath + ": it is a link to " + *linkLeadingNowhere
                + ", which leads to nothing on the updated drive",
            QLogger::LogLevel::warning);
        return UnrestoredItem::Reason::linkLeadsNowhere;
    }
    log_("Restored: " + item.volumeName + "/" + item.relativePath, QLogger::LogLevel::debug);
    return std::nullopt;
}

} // namespace quarn::updater
