#include "updater/core/Services/BackupRunRecords.h"

#include "core/Utils/AtomicFileWriter.h"
#include "core/Utils/FileDescriptor.h"
#include "core/Utils/TextExtraction/RegularFile.h"
#include "updater/core/Utils/ISO8601.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <system_error>

namespace quarn::updater {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view manifestFile = "manifest.json";

std::string recordText()
{
    return nlohmann::ordered_json{{"timestamp", iso8601String(std::chrono::system_clock::now())}}.dump(2) + "\n";
}

bool holdsRecord(const fs::path& folder, std::string_view record)
{
    std::error_code error;
    return fs::is_regular_file(fs::symlink_status(folder / record, error));
}

// The manifest of a run folder, or why it cannot be read.
BackupManifest readManifest(const fs::path& folder)
{
    return BackupManifest::decode(readRegularFile(folder / manifestFile, RegularFile::Links::refuse));
}

bool savedAnything(const BackupManifest& manifest)
{
    return std::ranges::any_of(manifest.items, [](const BackupItem& item) {
        return item.status == BackupItem::BackupItemStatus::backed_up;
    });
}

} // namespace

BackupRunRecords::BackupRunRecords(fs::path backupRoot)
    : backupRoot_(std::move(backupRoot))
{
}

void BackupRunRecords::recordWriteBegun(const BackupManifest& manifest) const
{
    // What the backup copied may still be only in memory; once the helper
    // erases the drive it is the only copy.
    const fs::path folder = manifest.backupPath;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_symlink())
            continue;
        if (entry.is_regular_file() || entry.is_directory())
            syncToDisk(entry.path());
    }
    syncToDisk(folder);
    syncToDisk(backupRoot_);
    syncToDisk(backupRoot_.parent_path());
    writeFileDurably(folder / writeBegunFile, recordText());
}

void BackupRunRecords::withdrawWriteBegun(const BackupManifest& manifest) const
{
    fs::remove(fs::path(manifest.backupPath) / writeBegunFile);
}

void BackupRunRecords::recordConfigurationsRestored(const BackupManifest& manifest) const
{
    writeFileDurably(fs::path(manifest.backupPath) / configurationsRestoredFile, recordText());
}

InterruptedRunScan BackupRunRecords::interruptedRuns() const
{
    struct RecordedRun {
        BackupManifest manifest;
        bool restored;
    };
    std::vector<RecordedRun> recorded;
    InterruptedRunScan scan;

    std::error_code error;
    for (fs::directory_iterator entry(backupRoot_, error), end; !error && entry != end; entry.increment(error)) {
        const fs::path folder = entry->path();
        std::error_code kind;
        if (!fs::is_directory(fs::symlink_status(folder, kind)))
            continue;
        const bool writeBegun = holdsRecord(folder, writeBegunFile);
        const bool restored = holdsRecord(folder, configurationsRestoredFile);
        if (!writeBegun && !restored)
            continue;
        try {
            recorded.push_back({readManifest(folder), restored});
        } catch (const std::exception& failure) {
            if (!restored)
                scan.unreadable.push_back({folder, failure.what()});
            continue;
        }
        // Named where it is now, whatever path the manifest recorded.
        recorded.back().manifest.backupPath = folder.string();
    }
    if (error && error != std::errc::no_such_file_or_directory)
        scan.unreadable.push_back({backupRoot_, error.message()});

    for (const RecordedRun& run : recorded) {
        const auto& manifest = run.manifest;
        if (run.restored || !savedAnything(manifest))
            continue;
        const bool restoredLater = std::ranges::any_of(recorded, [&](const RecordedRun& later) {
            return later.restored && later.manifest.driveSerial == manifest.driveSerial
                && later.manifest.timestamp > manifest.timestamp;
        });
        if (!restoredLater)
            scan.runs.push_back({manifest.backupPath, manifest.driveSerial, manifest.timestamp});
    }
    std::ranges::sort(scan.runs, [](const InterruptedRun& a, const InterruptedRun& b) {
        return std::tie(a.timestamp, a.folder) < std::tie(b.timestamp, b.folder);
    });
    return scan;
}

} // namespace quarn::updater
