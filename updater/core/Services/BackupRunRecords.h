#pragma once

#include "updater/core/Models/BackupManifest.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::updater {

// A backup run that stopped once its drive was being written and never put the
// configurations back: the drive may be without what the run folder keeps.
struct InterruptedRun {
    std::filesystem::path folder;
    std::string driveSerial;
    std::chrono::system_clock::time_point timestamp;

    friend bool operator==(const InterruptedRun&, const InterruptedRun&) = default;
};

// A run folder that records a write but whose manifest cannot be read, so no
// drive can be named for it.
struct UnreadableRunFolder {
    std::filesystem::path folder;
    std::string reason;
};

struct InterruptedRunScan {
    std::vector<InterruptedRun> runs; // in the order their writes began
    std::vector<UnreadableRunFolder> unreadable;
};

// Two records a run keeps in its backup run folder, beside "manifest.json"
// (which stays as the backup wrote it), so that a later start can tell a run
// that was stopped while its drive was being written (a kill, a crash, a power
// cut) from one that ended: "write-begun.json", made just before the helper
// starts on the drive and withdrawn when the helper ended before its copy, and
// "configurations-restored.json", made once every saved configuration is back
// on the drive. Each holds the time it was made and its place in the order of
// the records ("sequence": one more than any record in the backup root holds),
// which alone tells which run came later: the Mac's clock may have been set
// back between two runs, or give two runs the same second. Records made before
// the order was kept have no place in it; they come before every record that
// has one, and among themselves in the order of their manifests' times. Calls
// block on the disk: make them off the main thread.
class BackupRunRecords {
public:
    static constexpr std::string_view writeBegunFile = "write-begun.json";
    static constexpr std::string_view configurationsRestoredFile = "configurations-restored.json";

    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // `backupRoot` holds the run folders ("<home>/QUARN_TESSEL_BACKUP");
    // `clock` gives the time each record holds.
    explicit BackupRunRecords(std::filesystem::path backupRoot, Clock clock = std::chrono::system_clock::now);

    // Puts the run folder, with everything the backup saved in it, on the disk
    // where a power cut leaves it, then the record of the write. Throws when
    // either cannot be made: the drive must not be written then.
    void recordWriteBegun(const BackupManifest& manifest) const;
    // The helper ended before its copy: the drive still holds what it held.
    void withdrawWriteBegun(const BackupManifest& manifest) const;
    void recordConfigurationsRestored(const BackupManifest& manifest) const;

    // The run folders whose write began and whose backup saved at least one
    // item, with no record of their configurations put back, and no later run
    // of the same drive (the manifests' serial numbers) that records its own put
    // back of the same, after this one's write began. Folders without a record
    // of a write are never looked into further.
    InterruptedRunScan interruptedRuns() const;

    const std::filesystem::path& backupRoot() const { return backupRoot_; }

private:
    // The text of a record made now, placed after every record of the root.
    std::string recordText() const;

    std::filesystem::path backupRoot_;
    Clock clock_;
};

} // namespace quarn::updater
