#pragma once

#include "core/Services/FileManagerService.h"
#include "core/Services/RsyncService.h"
#include "updater/core/LogStore.h"
#include "updater/core/Models/BackupManifest.h"
#include "updater/core/Models/DriveInfo.h"
#include "updater/core/Services/ServiceLog.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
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

// Keeps the drive's configurations across an update: copies a fixed table of
// paths from the drive's mounted volumes into a run folder under
// "<home>/QUARN_TESSEL_BACKUP" before the erase, and copies them back onto the
// volumes of the same names afterwards. Run folders are readable by the
// current user only and are never deleted. Calls block their caller and run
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
        Clock clock = std::chrono::system_clock::now, std::shared_ptr<RsyncService> rsyncService = nullptr);

    // Copies every path of the table that lies on a mounted volume of the drive
    // and writes the run's "manifest.json". Fails only when the run folder
    // cannot be made or the manifest cannot be written; a path that cannot be
    // copied is recorded as failed.
    BackupManifest backup(const DriveInfo& drive);

    // Copies each backed-up item back onto the volume whose mount point's last
    // component, upper-cased, equals the item's volume name upper-cased,
    // replacing what is there. Never fails: each problem is a warning, and the
    // items it left off the drive are returned in the manifest's order.
    std::vector<UnrestoredItem> restore(const BackupManifest& manifest, const std::vector<std::string>& mountPaths);

    const std::vector<BackupPath>& backupPaths() const { return backupPaths_; }
    // The updater's rsync service, held for imaging copies; backup and restore
    // copy through the file service and never call it.
    const std::shared_ptr<RsyncService>& rsyncService() const { return rsyncService_; }
    // "<home>/QUARN_TESSEL_BACKUP"
    const std::filesystem::path& backupRoot() const { return backupRoot_; }

private:
    FileManagerService fileManagerSvc_;
    std::vector<BackupPath> backupPaths_;
    std::filesystem::path backupRoot_;
    LogFunction log_;
    Clock clock_;
    std::shared_ptr<RsyncService> rsyncService_;
    std::mutex callMutex_;
};

} // namespace quarn::updater
