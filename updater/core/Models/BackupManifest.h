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

// The record of one configuration backup run, written as "manifest.json" into
// the run folder.
struct BackupManifest {
    std::chrono::system_clock::time_point timestamp;
    std::string backupPath; // the run folder, without a trailing slash
    std::string driveSerial;
    std::vector<BackupItem> items;
    // The UUIDs of the drive's volumes, besides the rows' own, that a row's
    // link led into during the backup, whatever was found there; not written
    // to "manifest.json".
    std::vector<std::string> volumesLinksLedInto{};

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
