#pragma once

#include "core/Services/FileManagerService.h"
#include "core/Services/RsyncService.h"
#include "updater/core/LogStore.h"
#include "updater/core/Models/BackupManifest.h"
#include "updater/core/Models/DriveInfo.h"
#include "updater/core/Services/DiskTools.h"
#include "updater/core/Services/PartitionQueries.h"
#include "updater/core/Services/ServiceLog.h"
#include "updater/core/Services/VolumeIdentity.h"
#include "updater/core/Services/VolumeRoot.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quarn::updater {

// A backed-up item that a restore did not put back on the drive, and why.
struct UnrestoredItem {
    enum class Reason { volumeNotMounted, backupSourceMissing, copyFailed, volumeNameShared, linkLeadsNowhere };

    BackupItem item;
    Reason reason;

    friend bool operator==(const UnrestoredItem&, const UnrestoredItem&) = default;
};

// Configurations that are not back on the drive after an update: each item and
// why. They are only in the backup's run folder, which the failed run names.
class UnrestoredConfigurationsError : public std::runtime_error {
public:
    explicit UnrestoredConfigurationsError(std::vector<UnrestoredItem> items);

    const std::vector<UnrestoredItem>& items() const { return items_; }

private:
    std::vector<UnrestoredItem> items_;
};

// A volume of the drive that the backup table names is not mounted where its
// configurations were read, and could not be mounted and read again: what it
// holds is not in the backup, and the drive must not be erased.
class VolumeNotMountedError : public std::runtime_error {
public:
    explicit VolumeNotMountedError(std::string volumeName);

    const std::string& volumeName() const { return volumeName_; }

private:
    std::string volumeName_;
};

// The drive has no volume of a name that the backup table names, while one of
// its mounted volumes that the table does not name holds a path of that
// volume's rows: a renamed volume, whose configurations the backup would leave
// out; the drive must not be erased.
class RenamedVolumeError : public std::runtime_error {
public:
    RenamedVolumeError(std::string volumeName, std::string expectedName);

    // The drive's volume holding the configurations ("Evidence"), with its
    // identifier when another volume of the drive has its name ("Cases (disk5s7)").
    const std::string& volumeName() const { return volumeName_; }
    // The table's name for it ("LIVE").
    const std::string& expectedName() const { return expectedName_; }

private:
    std::string volumeName_;
    std::string expectedName_;
};

// The drive has no volume of a name that the backup table names, and one of
// its volumes that the table does not name cannot be mounted and read to look
// whether it is that volume renamed: its configurations may not be in the
// backup, and the drive must not be erased.
class UnreadableVolumeError : public std::runtime_error {
public:
    // `volumeName` as RenamedVolumeError names it; `expectedNames` the table's
    // names that the drive has no volume of ("LIVE").
    UnreadableVolumeError(std::string volumeName, std::vector<std::string> expectedNames);

    const std::string& volumeName() const { return volumeName_; }
    const std::vector<std::string>& expectedNames() const { return expectedNames_; }

private:
    std::string volumeName_;
    std::vector<std::string> expectedNames_;
};

// Two or more volumes of the drive answer to a name the backup table names,
// in any letter case: the backup cannot tell which holds the configurations,
// and the drive must not be erased.
class DuplicateVolumeNameError : public std::runtime_error {
public:
    // `volumes` describes each volume ("Sonoma (disk5s5)").
    DuplicateVolumeNameError(std::string volumeName, std::vector<std::string> volumes);

    const std::string& volumeName() const { return volumeName_; }
    const std::vector<std::string>& volumes() const { return volumes_; }

private:
    std::string volumeName_;
    std::vector<std::string> volumes_;
};

// Keeps the drive's configurations across an update: copies a fixed table of
// paths from the drive's mounted volumes into a run folder under
// "<home>/QUARN_TESSEL_BACKUP" before the erase, and copies them back onto the
// volumes of the same names afterwards. Each run makes a new run folder, named
// after its start time ("-2", "-3"… added when the name is taken); run
// folders are readable by the current user only and are never reused or
// deleted. Calls block their caller and run
// one at a time; call them off the main thread.
class BackupService {
public:
    struct BackupPath {
        std::string volumeName;
        std::string relativePath;
    };

    using Clock = std::function<std::chrono::system_clock::time_point()>;

    static const std::vector<BackupPath>& defaultBackupPaths();

    explicit BackupService(std::filesystem::path homeFolder = LogStore::defaultHomeFolder(),
        FileManagerService fileManagerSvc = FileManagerService(), LogFunction log = mainThreadLog(LogStore::shared()),
        Clock clock = std::chrono::system_clock::now, std::shared_ptr<RsyncService> rsyncService = nullptr,
        DiskTools diskTools = DiskTools(), const platform::MacPlatform& platform = platform::MacPlatform::current());

    // Copies every path of the table from the drive's volume of its volume
    // name (compared upper-cased), read through the volume's root folder once
    // the disk tool tells that the volume mounted there is that volume of that
    // drive (its device and UUID, the drive's physical disk and USB serial
    // number), and writes the run's "manifest.json". Each table volume must
    // then still be mounted, as the tool tells; one that is not is mounted and
    // read again, and each of its paths not backed up is read again with the
    // volume seen mounted just before and just after, so that a path is
    // `missing` or `failed` only on the volume itself. Fails before making
    // anything with RenamedVolumeError when a table volume was renamed, with
    // UnreadableVolumeError when a volume that may be a renamed table volume
    // cannot be read, with DuplicateVolumeNameError when volumes of the drive
    // share a name the table names; then
    // when the run folder cannot be made, with VolumeNotMountedError when a
    // table volume cannot be mounted and read, and when the manifest cannot
    // be written. A path that cannot be copied is recorded as failed. The
    // manifest's `volumesRead` holds every volume a row was read from, or
    // that a row's link led into.
    // Links on a row's path are followed to where the system reaches by
    // them: a volume of the drive that a link names below the Mac's folder of
    // mount points and that is not mounted is mounted to follow it, and
    // unmounted again when the backup ends, however it ends; a link there that
    // still cannot be followed fails the backup with LinkNotFollowedError.
    BackupManifest backup(const DriveInfo& drive);

    // Copies each backed-up item back onto the volume of its name (compared
    // upper-cased) that the disk tool tells is mounted at one of `mountPaths`,
    // or where the listing of `drive` tells, and lies on `drive`, replacing
    // what is there, through the volume's root folder:
    // another drive's volume is never written. Every file and folder written
    // is on the disk when it returns; an item is renamed into place once whole,
    // so one whose copy fails leaves nothing at its path. Does not throw: each
    // problem is a warning, and the items it left off the drive are returned in the
    // manifest's order, an item whose volume went away (not mounted there any
    // more after its copy) as `volumeNotMounted`, one whose copy or flush
    // failed as `copyFailed`, one whose volume's name two volumes of the drive
    // have as `volumeNameShared`.
    std::vector<UnrestoredItem> restore(const BackupManifest& manifest, const std::vector<std::string>& mountPaths,
        const DriveIdentity& drive);

    const std::vector<BackupPath>& backupPaths() const { return backupPaths_; }
    // The updater's rsync service, held for imaging copies; backup and restore
    // copy through the file service and never call it.
    const std::shared_ptr<RsyncService>& rsyncService() const { return rsyncService_; }
    // "<home>/QUARN_TESSEL_BACKUP"
    const std::filesystem::path& backupRoot() const { return backupRoot_; }

private:
    // The table's volume names, each once, in table order.
    std::vector<std::string> tableVolumeNames() const;
    // Throws DuplicateVolumeNameError for volumes sharing a name the table
    // names; then, for table volumes the drive has under no name of any case,
    // RenamedVolumeError when one of its volumes that the table does not name
    // holds one of their paths, else UnreadableVolumeError when one of those
    // volumes cannot be looked at.
    void requireTableVolumesNamed(const DriveInfo& drive) const;
    // Calls `look` with the root of the drive's volume, mounted for the look
    // when it is mounted nowhere and unmounted again after it (both logged);
    // false when the volume cannot be mounted and read.
    bool lookAt(const DriveInfo& drive, const PartitionInfo& volume,
        const std::function<void(const VolumeRoot&)>& look) const;
    // The root of the drive's volume where the disk tool tells it is mounted
    // now; when it tells that the volume is mounted nowhere, `mounting` is
    // called and the volume mounted (`mounted` set once the tool has mounted
    // it). Tried a second time (logged) when it cannot be told where the
    // volume is, or the volume cannot be mounted or read; then none.
    std::optional<VolumeRoot> mountedRoot(const DriveInfo& drive, const PartitionInfo& volume,
        const std::function<void()>& mounting, bool& mounted) const;
    // What one backup run read, and what following the rows' links did.
    struct RunReads;
    // The table row read through the volume's root, copied into the run folder:
    // what its path leads to, links followed where the system follows them;
    // the row's own link leading off the drive as the link itself. The volume,
    // and each volume a link led into, go into `reads.volumesRead`. Throws
    // LinkNotFollowedError when a link into the drive cannot be followed.
    BackupItem backUp(const DriveInfo& drive, const BackupPath& row, const VolumeRoot& root,
        const std::filesystem::path& runFolder, RunReads& reads);
    // As backUp, after removing what an earlier copy of the row left in the run folder.
    BackupItem backUpAgain(const DriveInfo& drive, const BackupPath& row, const VolumeRoot& root,
        const std::filesystem::path& runFolder, RunReads& reads);
    // Mounts the drive's volume named `volumeName` to follow a link into it,
    // when it is mounted nowhere; false when the drive has no volume of that name.
    bool mountToFollowLinks(const DriveInfo& drive, const std::string& volumeName, RunReads& reads) const;
    // Unmounts the volume mounted to `purpose` ("look for configurations"),
    // logged as done `after` ("looking for configurations"); a failure is a warning.
    void unmountAgain(const PartitionInfo& volume, const std::string& purpose, const std::string& after) const;
    // Confirms that the table volume is still mounted as the disk tool tells,
    // mounting and reading it again into `items` (one per table row) when it
    // is not where it was read (`readFrom`), and reads again each of its rows
    // not backed up; else VolumeNotMountedError.
    void readAgainWhereMounted(const DriveInfo& drive, const PartitionInfo& volume, const std::string& volumeName,
        const std::optional<VolumeRoot>& readFrom, const std::filesystem::path& runFolder,
        std::vector<std::optional<BackupItem>>& items, RunReads& reads);
    // VolumeNotMountedError unless the volume is still mounted at its root.
    void requireStillMounted(const VolumeRoot& root, const std::string& volumeName) const;
    // The roots of the drive's volumes named `volumeName` mounted at one of
    // `mountPaths` or where the drive's listing tells, one per volume.
    std::vector<VolumeRoot> restoreTargets(const std::string& volumeName, const std::vector<std::string>& mountPaths,
        const DriveIdentity& drive) const;
    // Copies one item's backup onto the volume; why it is not back on the
    // volume, none when it is.
    std::optional<UnrestoredItem::Reason> putBack(const BackupItem& item, const std::filesystem::path& source,
        const VolumeRoot& root);

    FileManagerService fileManagerSvc_;
    std::vector<BackupPath> backupPaths_;
    std::filesystem::path backupRoot_;
    LogFunction log_;
    Clock clock_;
    std::shared_ptr<RsyncService> rsyncService_;
    DiskTools diskTools_;
    PartitionQueries queries_;
    VolumeIdentities identities_;
    // The Mac's folder of mount points, where links name the drive's volumes.
    std::filesystem::path volumesFolder_;
    std::mutex callMutex_;
};

} // namespace quarn::updater
