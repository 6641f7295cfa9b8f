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

bool sameMountPoint(const std::string& one, const std::string& other)
{
    return mountPointPath(one) == mountPointPath(other);
}

// Volume names are compared upper-cased, as drive detection and the restore
// compare them: a LIVE volume renamed "live" is still the drive's LIVE.
bool sameVolumeName(std::string_view one, std::string_view other)
{
    return uppercased(one) == uppercased(other);
}

// Where the drive was found to have the volume of that name mounted, an exact
// match first.
std::optional<std::string> mountPathOf(const DriveInfo& drive, const std::string& volumeName)
{
    if (const auto exact = drive.mountPaths.find(volumeName); exact != drive.mountPaths.end())
        return exact->second;
    for (const auto& [name, mountPoint] : drive.mountPaths)
        if (sameVolumeName(name, volumeName))
            return mountPoint;
    return std::nullopt;
}

// The drive's partition of that name: the one mounted where the drive was
// found to have it mounted, else the first.
const PartitionInfo* partitionNamed(const DriveInfo& drive, const std::string& volumeName)
{
    const PartitionInfo* named = nullptr;
    const auto mountPath = mountPathOf(drive, volumeName);
    for (const PartitionInfo& partition : drive.partitions) {
        if (!sameVolumeName(partition.name, volumeName) || partition.identifier.empty())
            continue;
        if (mountPath && partition.mountPoint == mountPath)
            return &partition;
        if (!named)
            named = &partition;
    }
    return named;
}

// Makes the folders of `relativeFolder` below `mountPoint`, one level at a
// time, and never the mount point itself: on a volume that went away, its
// mount point's folder is gone, and a folder made there would be an ordinary
// folder of the Mac's own disk, holding configurations that look restored.
void createFoldersBelow(const std::filesystem::path& mountPoint, const std::filesystem::path& relativeFolder)
{
    std::filesystem::path folder = mountPoint;
    for (const std::filesystem::path& component : relativeFolder) {
        folder /= component;
        std::error_code error;
        std::filesystem::create_directory(folder, error);
        if (error)
            throw std::filesystem::filesystem_error("Failed to create the folder", folder, error);
        if (!std::filesystem::is_directory(folder, error))
            throw std::filesystem::filesystem_error("Failed to create the folder", folder,
                std::make_error_code(std::errc::not_a_directory));
    }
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
    requireTableVolumesNamed(drive);
    const std::lock_guard lock(callMutex_);
    const auto runTime = clock_();
    // A folder of its own, even when the clock gives the time of an earlier
    // run, whose copies may be all that is left of a drive. The copies may
    // hold the credentials of the drive's network shares.
    const std::filesystem::path runFolder = createNewPrivateFolder(backupRoot_, iso8601String(runTime));
    log_("Backup directory: " + runFolder.string(), QLogger::LogLevel::info);

    std::vector<std::optional<BackupItem>> rows(backupPaths_.size());
    for (std::size_t row = 0; row < backupPaths_.size(); ++row)
        if (const auto mountPoint = mountPathOf(drive, backupPaths_[row].volumeName))
            rows[row] = backUp(backupPaths_[row], *mountPoint, runFolder);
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
    const auto namedByTheTable = [&tableNames](const std::string& name) {
        return std::ranges::any_of(tableNames, [&name](const std::string& tableName) { return sameVolumeName(name, tableName); });
    };
    for (const std::string& volumeName : tableNames) {
        if (mountPathOf(drive, volumeName) || partitionNamed(drive, volumeName))
            continue;
        for (const auto& [name, mountPoint] : drive.mountPaths) {
            if (namedByTheTable(name))
                continue;
            for (const BackupPath& row : backupPaths_)
                if (row.volumeName == volumeName && fileManagerSvc_.exists(std::filesystem::path(mountPoint) / row.relativePath))
                    throw RenamedVolumeError(name, volumeName);
        }
    }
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

BackupItem BackupService::backUpAgain(const BackupPath& row, const std::string& mountPoint,
    const std::filesystem::path& runFolder)
{
    // What an earlier copy of the row left in this run's own folder.
    const std::filesystem::path copy = runFolder / row.volumeName / row.relativePath;
    std::error_code absent;
    if (std::filesystem::exists(std::filesystem::symlink_status(copy, absent)))
        fileManagerSvc_.removeItem(copy);
    return backUp(row, mountPoint, runFolder);
}

void BackupService::readEveryVolumeMounted(const DriveInfo& drive, const std::filesystem::path& runFolder,
    std::vector<std::optional<BackupItem>>& items)
{
    for (const std::string& volumeName : tableVolumeNames()) {
        const PartitionInfo* volume = partitionNamed(drive, volumeName);
        if (!volume)
            continue;
        const std::string readAt = confirmMountedWhereRead(*volume, volumeName, mountPathOf(drive, volumeName),
            runFolder, items);
        // A volume unmounted and mounted again at the same place during the
        // copies looks as it did to the disk tool, but a path read while it
        // was away looked missing, and a folder whose copy spanned that moment
        // failed. Each such row is read again with the volume seen mounted
        // where it was read just before and just after, so that `missing` and
        // `failed` describe the volume itself.
        for (std::size_t row = 0; row < backupPaths_.size(); ++row) {
            if (backupPaths_[row].volumeName != volumeName || (items[row] && items[row]->status == Status::backed_up))
                continue;
            requireMountedAt(*volume, volumeName, readAt);
            items[row] = backUpAgain(backupPaths_[row], readAt, runFolder);
            requireMountedAt(*volume, volumeName, readAt);
        }
    }
}

std::string BackupService::confirmMountedWhereRead(const PartitionInfo& volume, const std::string& volumeName,
    std::optional<std::string> readAt, const std::filesystem::path& runFolder,
    std::vector<std::optional<BackupItem>>& items)
{
    // A folder of the volume's name is no proof: the disk tool tells where it is mounted.
    for (bool readAgain = false;; readAgain = true) {
        std::optional<std::string> mountedAt = queries_.volumeMountPoint(volume.identifier);
        if (mountedAt && readAt && sameMountPoint(*mountedAt, *readAt))
            return *readAt;
        if (readAgain)
            throw VolumeNotMountedError(volumeName);
        if (!mountedAt) {
            log_("Volume " + volumeName + " is not mounted; mounting it again", QLogger::LogLevel::warning);
            if (diskTools_.mountVolume(volume.identifier))
                mountedAt = queries_.volumeMountPoint(volume.identifier);
            if (!mountedAt)
                throw VolumeNotMountedError(volumeName);
        }
        log_("Reading volume " + volumeName + " again at " + *mountedAt, QLogger::LogLevel::info);
        readAt = mountedAt;
        for (std::size_t row = 0; row < backupPaths_.size(); ++row)
            if (backupPaths_[row].volumeName == volumeName)
                items[row] = backUpAgain(backupPaths_[row], *readAt, runFolder);
    }
}

void BackupService::requireMountedAt(const PartitionInfo& volume, const std::string& volumeName,
    const std::string& readAt) const
{
    const std::optional<std::string> mountedAt = queries_.volumeMountPoint(volume.identifier);
    if (!mountedAt || !sameMountPoint(*mountedAt, readAt))
        throw VolumeNotMountedError(volumeName);
}

bool BackupService::isMountedAt(const std::string& mountPoint, const std::string& volumeName) const
{
    const std::optional<MountedVolume> mounted = queries_.volumeHolding(mountPoint);
    return mounted && sameMountPoint(mounted->mountPoint, mountPoint) && sameVolumeName(mounted->name, volumeName);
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
        // The table of mount points is as the write left it: the disk tool
        // tells whether the volume is still mounted there.
        const auto volume = volumes.find(uppercased(item.volumeName));
        if (volume == volumes.end() || !isMountedAt(volume->second, item.volumeName)) {
            log_("Volume " + item.volumeName + " not mounted, skipping restore of " + item.relativePath,
                QLogger::LogLevel::warning);
            unrestored.push_back({item, UnrestoredItem::Reason::volumeNotMounted});
            continue;
        }
        const std::filesystem::path source = runFolder / item.volumeName / item.relativePath;
        if (!fileManagerSvc_.exists(source)) {
            log_("Backup source missing: " + source.string(), QLogger::LogLevel::warning);
            unrestored.push_back({item, UnrestoredItem::Reason::backupSourceMissing});
            continue;
        }
        if (const auto reason = putBack(item, source, volume->second))
            unrestored.push_back({item, *reason});
    }
    log_("Configuration restore complete", QLogger::LogLevel::info);
    return unrestored;
}

std::optional<UnrestoredItem::Reason> BackupService::putBack(const BackupItem& item,
    const std::filesystem::path& source, const std::string& mountPoint)
{
    const std::filesystem::path relativePath(item.relativePath);
    const std::filesystem::path target = std::filesystem::path(mountPoint) / relativePath;
    std::optional<std::string> failure;
    try {
        createFoldersBelow(mountPoint, relativePath.parent_path());
        try {
            fileManagerSvc_.removeItem(target);
        } catch (const std::exception&) {
            // Usually nothing is there yet; a real obstacle fails the copy.
        }
        fileManagerSvc_.copyItem(source, target);
    } catch (const std::exception& error) {
        failure = error.what();
    }
    // Copied while its volume was away, the item is not on the volume, even
    // if the volume is back now: it is put back again once the volume is mounted.
    if (!isMountedAt(mountPoint, item.volumeName)) {
        log_("Volume " + item.volumeName + " went away during the restore of " + item.relativePath,
            QLogger::LogLevel::warning);
        return UnrestoredItem::Reason::volumeNotMounted;
    }
    if (failure) {
        log_("Failed to restore " + item.relativePath + ": " + *failure, QLogger::LogLevel::warning);
        return UnrestoredItem::Reason::copyFailed;
    }
    log_("Restored: " + item.volumeName + "/" + item.relativePath, QLogger::LogLevel::debug);
    return std::nullopt;
}

} // namespace quarn::updater
