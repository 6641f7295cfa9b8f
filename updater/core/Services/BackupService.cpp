#include "updater/core/Services/BackupService.h"

#include "updater/core/Services/PrivateFolder.h"
#include "updater/core/Utils/ISO8601.h"
#include "updater/core/Utils/Uppercased.h"

#include <map>
#include <string_view>

namespace quarn::updater {
namespace {

using Status = BackupItem::BackupItemStatus;

// The last component of a mount point, "/Volumes/LIVE/" included.
std::string lastPathComponent(const std::string& path)
{
    std::filesystem::path mountPoint(path);
    if (!mountPoint.has_filename())
        mountPoint = mountPoint.parent_path();
    return mountPoint.filename().string();
}

std::string_view reasonText(UnrestoredItem::Reason reason)
{
    switch (reason) {
    case UnrestoredItem::Reason::volumeNotMounted: return "volume not mounted";
    case UnrestoredItem::Reason::backupSourceMissing: return "backup source missing";
    case UnrestoredItem::Reason::copyFailed: return "copy failed";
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
    Clock clock, std::shared_ptr<RsyncService> rsyncService)
    : fileManagerSvc_(std::move(fileManagerSvc)),
      backupPaths_(defaultBackupPaths()),
      backupRoot_(std::move(homeFolder) / "QUARN_TESSEL_BACKUP"),
      log_(std::move(log)),
      clock_(std::move(clock)),
      rsyncService_(std::move(rsyncService))
{
}

BackupManifest BackupService::backup(const DriveInfo& drive)
{
    const std::lock_guard lock(callMutex_);
    const auto runTime = clock_();
    const std::filesystem::path runFolder = backupRoot_ / iso8601String(runTime);
    // The copies may hold the credentials of the drive's network shares.
    createPrivateFolder(runFolder);
    log_("Backup directory: " + runFolder.string(), QLogger::LogLevel::info);

    std::vector<BackupItem> items;
    for (const auto& [volumeName, relativePath] : backupPaths_) {
        const auto mountPoint = drive.mountPaths.find(volumeName);
        if (mountPoint == drive.mountPaths.end())
            continue;
        const std::filesystem::path source = std::filesystem::path(mountPoint->second) / relativePath;
        if (!fileManagerSvc_.exists(source)) {
            items.push_back({relativePath, volumeName, false, Status::missing});
            continue;
        }
        std::error_code unknownKind;
        const bool isDirectory = std::filesystem::is_directory(source, unknownKind);
        const std::filesystem::path destination = runFolder / volumeName / relativePath;
        try {
            fileManagerSvc_.createFolder(destination.parent_path());
            fileManagerSvc_.copyItem(source, destination);
            items.push_back({relativePath, volumeName, isDirectory, Status::backed_up});
            log_("Backed up: " + volumeName + "/" + relativePath, QLogger::LogLevel::debug);
        } catch (const std::exception& error) {
            items.push_back({relativePath, volumeName, isDirectory, Status::failed});
            log_("Failed to back up " + relativePath + ": " + error.what(), QLogger::LogLevel::warning);
        }
    }

    BackupManifest manifest{
        .timestamp = runTime, .backupPath = runFolder.string(), .driveSerial = drive.serialNumber, .items = std::move(items)};
    fileManagerSvc_.write(manifest.encode(), runFolder / "manifest.json");

    const auto backedUp = std::ranges::count(manifest.items, Status::backed_up, &BackupItem::status);
    log_("Backup complete: " + std::to_string(backedUp) + "/" + std::to_string(manifest.items.size()) + " items", QLogger::LogLevel::info);
    return manifest;
}

std::vector<UnrestoredItem> BackupService::restore(const BackupManifest& manifest,
    const std::vector<std::string>& mountPaths)
{
    const std::lock_guard lock(callMutex_);
    const std::filesystem::path runFolder = manifest.backupPath;
    std::map<std::string, std::string> volumes;
    for (const auto& mountPath : mountPaths)
        volumes[uppercased(lastPathComponent(mountPath))] = mountPath;

    std::vector<UnrestoredItem> unrestored;
    for (const BackupItem& item : manifest.items) {
        if (item.status != Status::backed_up)
            continue;
        const auto volume = volumes.find(uppercased(item.volumeName));
        if (volume == volumes.end()) {
            log_("Volume " + item.volumeName + " not mounted, skipping restore of " + item.relativePath,
                QLogger::LogLevel::warning);
            unrestored.push_back({item, UnrestoredItem::Reason::volumeNotMounted});
            continue;
        }
        const std::filesystem::path source = runFolder / item.volumeName / item.relativePath;
        const std::filesystem::path target = std::filesystem::path(volume->second) / item.relativePath;
        if (!fileManagerSvc_.exists(source)) {
            log_("Backup source missing: " + source.string(), QLogger::LogLevel::warning);
            unrestored.push_back({item, UnrestoredItem::Reason::backupSourceMissing});
            continue;
        }
        try {
            fileManagerSvc_.createFolder(target.parent_path());
            try {
                fileManagerSvc_.removeItem(target);
            } catch (const std::exception&) {
                // Usually nothing is there yet; a real obstacle fails the copy.
            }
            fileManagerSvc_.copyItem(source, target);
            log_("Restored: " + item.volumeName + "/" + item.relativePath, QLogger::LogLevel::debug);
        } catch (const std::exception& error) {
            log_("Failed to restore " + item.relativePath + ": " + error.what(), QLogger::LogLevel::warning);
            unrestored.push_back({item, UnrestoredItem::Reason::copyFailed});
        }
    }
    log_("Configuration restore complete", QLogger::LogLevel::info);
    return unrestored;
}

} // namespace quarn::updater
