#include "updater/core/Services/BackupService.h"

#include "updater/core/Services/PrivateFolder.h"
#include "updater/core/Utils/ISO8601.h"
#include "updater/core/Utils/Uppercased.h"

#include <algorithm>
#include <map>
#include <string_view>

namespace quarn::updater {
namespace {

using Status = BackupItem::BackupItemStatus;

// A mount point's path without a trailing "/": "/Volumes/LIVE/" is "/Volumes/LIVE".
std::filesystem::path mountPointPath(const std::string& path)
{
    std::filesystem::path mountPoint = std::filesystem::path(path).lexically_normal();
    if (!mountPoint.has_filename() && mountPoint != mountPoint.root_path())
        mountPoint = mountPoint.parent_path();
    return mountPoint;
}

std::string lastPathComponent(const std::string& path)
{
    return mountPointPath(path).filename().string();
}

// The drive's partition of that name: the one mounted where the drive was
// found to have it mounted, else the first.
const PartitionInfo* partitionNamed(const DriveInfo& drive, const std::string& volumeName)
{
    const PartitionInfo* named = nullptr;
    const auto found = drive.mountPaths.find(volumeName);
    for (const PartitionInfo& partition : drive.partitions) {
        if (partition.name != volumeName || partition.identifier.empty())
            continue;
        if (found != drive.mountPaths.end() && partition.mountPoint == found->second)
            return &partition;
        if (!named)
            named = &partition;
    }
    return named;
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

VolumeNotMountedError::VolumeNotMountedError(std::string volumeName)
    : std::runtime_error("The volume " + volumeName + " of the drive is not mounted and could not be mounted again, so "
          "its configurations were not backed up; the drive was not erased."),
      volumeName_(std::move(volumeName))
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
    Clock clock, std::shared_ptr<RsyncService> rsyncService, DiskTools diskTools)
    : fileManagerSvc_(std::move(fileManagerSvc)),
      backupPaths_(defaultBackupPaths()),
      backupRoot_(std::move(homeFolder) / "QUARN_TESSEL_BACKUP"),
      log_(std::move(log)),
      clock_(std::move(clock)),
      rsyncService_(std::move(rsyncService)),
      diskTools_(diskTools),
      queries_(std::move(diskTools))
{
}

BackupManifest BackupService::backup(const DriveInfo& drive)
{
    const std::lock_guard lock(callMutex_);
    const auto runTime = clock_();
    // A folder of its own, even when the clock gives the time of an earlier
    // run, whose copies may be all that is left of a drive. The copies may
    // hold the credentials of the drive's network shares.
    const std::filesystem::path runFolder = createNewPrivateFolder(backupRoot_, iso8601String(runTime));
    log_("Backup directory: " + runFolder.string(), QLogger::LogLevel::info);

    std::vector<std::optional<BackupItem>> rows(backupPaths_.size());
    for (std::size_t row = 0; row < backupPaths_.size(); ++row)
        if (const auto mountPoint = drive.mountPaths.find(backupPaths_[row].volumeName); mountPoint != drive.mountPaths.end())
            rows[row] = backUp(backupPaths_[row], mountPoint->second, runFolder);
    readEveryVolumeMounted(drive, runFolder, rows);

    std::vector<BackupItem> items;
    for (auto& row : rows)
        if (row)
            items.push_back(std::move(*row));
    BackupManifest manifest{
        .timestamp = runTime, .backupPath = runFolder.string(), .driveSerial = drive.serialNumber, .items = std::move(items)};
    fileManagerSvc_.write(manifest.encode(), runFolder / "manifest.json");

    const auto backedUp = std::ranges::count(manifest.items, Status::backed_up, &BackupItem::status);
    log_("Backup complete: " + std::to_string(backedUp) + "/" + std::to_string(manifest.items.size()) + " items", QLogger::LogLevel::info);
    return manifest;
}

BackupItem BackupService::backUp(const BackupPath& row, const std::string& mountPoint,
    const std::filesystem::path& runFolder)
{
    const auto& [volumeName, relativePath] = row;
    const std::filesystem::path source = std::filesystem::path(mountPoint) / relativePath;
    if (!fileManagerSvc_.exists(source))
        return {relativePath, volumeName, false, Status::missing};
    std::error_code unknownKind;
    const bool isDirectory = std::filesystem::is_directory(source, unknownKind);
    const std::filesystem::path destination = runFolder / volumeName / relativePath;
    try {
        fileManagerSvc_.createFolder(destination.parent_path());
        fileManagerSvc_.copyItem(source, destination);
        log_("Backed up: " + volumeName + "/" + relativePath, QLogger::LogLevel::debug);
        return {relativePath, volumeName, isDirectory, Status::backed_up};
    } catch (const std::exception& error) {
        log_("Failed to back up " + relativePath + ": " + error.what(), QLogger::LogLevel::warning);
        return {relativePath, volumeName, isDirectory, Status::failed};
    }
}

void BackupService::readEveryVolumeMounted(const DriveInfo& drive, const std::filesystem::path& runFolder,
    std::vector<std::optional<BackupItem>>& items)
{
    std::vector<std::string> volumeNames;
    for (const BackupPath& row : backupPaths_)
        if (std::ranges::find(volumeNames, row.volumeName) == volumeNames.end())
            volumeNames.push_back(row.volumeName);

    for (const std::string& volumeName : volumeNames) {
        const PartitionInfo* volume = partitionNamed(drive, volumeName);
        if (!volume)
            continue;
        const auto found = drive.mountPaths.find(volumeName);
        std::optional<std::string> readAt;
        if (found != drive.mountPaths.end())
            readAt = found->second;
        // A folder of the volume's name is no proof: the disk tool tells where it is mounted.
        for (bool readAgain = false;; readAgain = true) {
            std::optional<std::string> mountedAt = queries_.volumeMountPoint(volume->identifier);
            if (mountedAt && readAt && mountPointPath(*mountedAt) == mountPointPath(*readAt))
                break;
            if (readAgain)
                throw VolumeNotMountedError(volumeName);
            if (!mountedAt) {
                log_("Volume " + volumeName + " is not mounted; mounting it again", QLogger::LogLevel::warning);
                if (diskTools_.mountVolume(volume->identifier))
                    mountedAt = queries_.volumeMountPoint(volume->identifier);
                if (!mountedAt)
                    throw VolumeNotMountedError(volumeName);
            }
            log_("Reading volume " + volumeName + " again at " + *mountedAt, QLogger::LogLevel::info);
            readAt = mountedAt;
            for (std::size_t row = 0; row < backupPaths_.size(); ++row) {
                if (backupPaths_[row].volumeName != volumeName)
                    continue;
                // What a copy from the vanished volume left in this run's own folder.
                const std::filesystem::path copy = runFolder / volumeName / backupPaths_[row].relativePath;
                std::error_code absent;
                if (std::filesystem::exists(std::filesystem::symlink_status(copy, absent)))
                    fileManagerSvc_.removeItem(copy);
                items[row] = backUp(backupPaths_[row], *readAt, runFolder);
            }
        }
    }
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
