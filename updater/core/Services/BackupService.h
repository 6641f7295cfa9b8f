#pragma once

#include "core/Services/FileManagerService.h"
#include "core/Services/RsyncService.h"
#include "updater/core/LogStore.h"
#include "updater/core/Models/BackupManifest.h"
#include "updater/core/Models/DriveInfo.h"
#include "updater/core/Services/DiskTools.h"
#include "updater/core/Services/PartitionQueries.h"
#include "updater/core/Services/ServiceLog.h"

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
    enum class Reason { volumeNotMounted, backupSourceMissing, copyFailed };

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

    // The drive's volume holding the configurations ("Evidence").
    const std::string& volumeName() const { return volumeName_; }
    // The table's name for it ("LIVE").
    const std::string& expectedName() const { return expectedName_; }

private:
    std::string volumeName_;
    std::string expectedName_;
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
        DiskTools diskTools = DiskTools());

    // Copies every path of the table that lies on a mounted volume of the drive
    // (names compared upper-cased) and writes the run's "manifest.json". Each of
    // the drive's partitions that the table names must then be mounted, as the
    // disk tool tells, where its paths were read; one that is not (ejected
    // since the drive was found, or never mounted) is mounted and read again,
    // and each of its paths not backed up is read again with the volume seen
    // mounted there just before and just after, so that a path is `missing` or
    // `failed` only on a mounted volume. Fails with RenamedVolumeError before
    // making anything when a table volume was renamed, when the run folder
    // cannot be made, with VolumeNotMountedError when such a volume cannot be
    // mounted and read, and when the manifest cannot be written; a path that
    // cannot be copied is recorded as failed.
    BackupManifest backup(const DriveInfo& drive);

    // Copies each backed-up item back onto the volume whose mount point's last
    // component, upper-cased, equals the item's volume name upper-cased,
    // replacing what is there, when the disk tool tells that the volume is
    // mounted there just before and just after. Folders are made only below a
    // mount point that exists. Does not throw: each problem is a warning, and
    // the items it left off the drive are returned in the manifest's order, an
    // item whose volume went away as `volumeNotMounted`.
    std::vector<UnrestoredItem> restore(const BackupManifest& manifest, const std::vector<std::string>& mountPaths);

    const std::vector<BackupPath>& backupPaths() const { return backupPaths_; }
    // The updater's rsync service, held for imaging copies; backup and restore
    // copy through the file service and never call it.
    const std::shared_ptr<RsyncService>& rsyncService() const { return rsyncService_; }
    // "<home>/QUARN_TESSEL_BACKUP"
    const std::filesystem::path& backupRoot() const { return backupRoot_; }

private:
    // The table's volume names, each once, in table order.
    std::vector<std::string> tableVolumeNames() const;
    // Throws RenamedVolumeError for a table volume the drive has under no name
    // of any case while a mounted volume of the drive that the table does not
    // name holds one of its paths.
    void requireTableVolumesNamed(const DriveInfo& drive) const;
    // The table row read from the volume mounted at `mountPoint`, copied into the run folder.
    BackupItem backUp(const BackupPath& row, const std::string& mountPoint, const std::filesystem::path& runFolder);
    // As backUp, after removing what an earlier copy of the row left in the run folder.
    BackupItem backUpAgain(const BackupPath& row, const std::string& mountPoint, const std::filesystem::path& runFolder);
    // Confirms that each of the drive's table volumes is mounted where its rows
    // were read, mounting and reading one again into `items` (one per table row,
    // none for a row whose volume was not read) when it is not, and reads again
    // each of its rows not backed up.
    void readEveryVolumeMounted(const DriveInfo& drive, const std::filesystem::path& runFolder,
        std::vector<std::optional<BackupItem>>& items);
    // Where the volume is mounted once it is confirmed mounted where its rows
    // were read (`readAt`), or mounted and read again; else VolumeNotMountedError.
    std::string confirmMountedWhereRead(const PartitionInfo& volume, const std::string& volumeName,
        std::optional<std::string> readAt, const std::filesystem::path& runFolder,
        std::vector<std::optional<BackupItem>>& items);
    // VolumeNotMountedError unless the disk tool tells that the volume is mounted at `readAt`.
    void requireMountedAt(const PartitionInfo& volume, const std::string& volumeName, const std::string& readAt) const;
    // Whether the disk tool tells that a volume of that name is mounted at `mountPoint`.
    bool isMountedAt(const std::string& mountPoint, const std::string& volumeName) const;
    // Copies one item's backup onto the volume mounted at `mountPoint`; why it
    // is not back on the volume, none when it is.
    std::optional<UnrestoredItem::Reason> putBack(const BackupItem& item, const std::filesystem::path& source,
        const std::string& mountPoint);

    FileManagerService fileManagerSvc_;
    std::vector<BackupPath> backupPaths_;
    std::filesystem::path backupRoot_;
    LogFunction log_;
    Clock clock_;
    std::shared_ptr<RsyncService> rsyncService_;
    DiskTools diskTools_;
    PartitionQueries queries_;
    std::mutex callMutex_;
};

} // namespace quarn::updater
