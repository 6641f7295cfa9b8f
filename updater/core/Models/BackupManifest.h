#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::updater {

// One configuration path that a backup run looked for on a mounted volume.
struct BackupItem {
    enum class BackupItemStatus { pending, backed_up, restored, missing, failed };

    std::string relativePath;
    std::string volumeName;
    bool isDirectory = false;
    BackupItemStatus status = BackupItemStatus::pending;

    friend bool operator==(const BackupItem&, const BackupItem&) = default;
};

std::string_view rawValue(BackupItem::BackupItemStatus status);
std::optional<BackupItem::BackupItemStatus> backupItemStatusFromRawValue(std::string_view rawValue);

// The drive's volumes a backup run read from, by UUID, each once: what tells
// the drive the run backed up right before it is erased.
class VolumesRead {
public:
    // A volume without a UUID tells nothing and is left out.
    void add(const std::string& volumeUuid);
    const std::vector<std::string>& uuids() const { return uuids_; }

private:
    std::vector<std::string> uuids_;
};

// The record of one configuration backup run, written as "manifest.json" into
// the run folder.
struct BackupManifest {
    std::chrono::system_clock::time_point timestamp;
    std::string backupPath; // the run folder, without a trailing slash
    std::string driveSerial;
    std::vector<BackupItem> items;
    // Each table volume the run looked at, whether or not a row was there, and
    // each volume a row's link led into. Known to the run that made the
    // manifest only: "manifest.json" does not hold them.
    VolumesRead volumesRead{};

    // Whether an item was copied into the run folder.
    bool savedAnything() const;

    // The text of "manifest.json": pretty-printed, the timestamp in ISO 8601 UTC
    // with whole seconds, every "/" inside a string escaped as "\/".
    std::string encode() const;

    // Reads that text back; every member is required. Fails with the JSON
    // reader's error or with DecodingError.
    static BackupManifest decode(std::string_view json);
};

} // namespace quarn::updater
