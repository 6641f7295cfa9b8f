#pragma once

#include "core/Services/FileManagerService.h"
#include "updater/core/Models/RestoreResult.h"
#include "updater/core/Services/APFSRemount.h"
#include "updater/core/Services/DiskTools.h"
#include "updater/core/Services/ImageAttach.h"
#include "updater/core/Services/ImageFile.h"
#include "updater/core/Services/PartitionQueries.h"
#include "updater/core/Services/ServiceLog.h"
#include "updater/core/Utils/CancellableWait.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

namespace quarn::updater {

// Where the image-restore helper and its source link are.
struct RestoreHelperLocation {
    // The updater's own bundle; the helper is "Contents/Resources/HALVEX Image-Restore.app" inside it.
    std::filesystem::path mainBundlePath;
    // The fixed path under which the helper receives the raw image: a name the
    // helper's shell command line can carry unquoted.
    std::filesystem::path sourceLink = "/tmp/quarn_src.dd";
    // The updater's instance lock, which the helper inherits, so that the lock
    // is held for as long as the helper copies, the updater gone or not; -1: none.
    int instanceLockDescriptor = -1;

    // The helper's bundle, when the updater's bundle holds it.
    std::optional<std::filesystem::path> helperBundle() const;
    static std::filesystem::path executable(const std::filesystem::path& helperBundle);
};

// Turns an update's disk image into a written, repaired, grown and mounted
// drive, through the image tool, the image-restore helper and the disk tool.
// Calls run one at a time and block their caller for as long as the tools run
// (the helper's copy of a whole image included): call them off the main thread.
// Log lines reach the log store on the main thread in order.
class ImageRestoreService {
public:
    using Progress = std::function<void(const RestoreProgress& report)>;
    // What the caller is told of the target, on the calling thread.
    struct TargetEvents {
        // The helper is about to start on the target. A throw stops the write
        // before the helper starts, with that error.
        std::function<void()> helperStarting;
        // The helper has run on the target and may have changed it: once it has
        // ended, unless it ended before its copy began.
        std::function<void()> targetChanged;
    };

    static constexpr int maximumMountAttempts = 4;
    static constexpr std::chrono::seconds mountAttemptDelay{3};

    explicit ImageRestoreService(RestoreHelperLocation helper, FileManagerService fileManagerSvc = FileManagerService(),
        DiskTools diskTools = DiskTools(), CancellableWait wait = waitCancellably, LogFunction log = mainThreadLog(LogStore::shared()));

    // Verifies and attaches `dmg`, has the helper write its raw image to
    // `targetDisk` (a whole-disk node), detaches the image, repairs the disk,
    // grows its data partition and mounts its volumes. The image tool gets the
    // image's path only while it leads to the file opened, unchanged, and the
    // attached image is used only when it still does after the attach:
    // otherwise the write stops with ImageChangedError before the helper
    // starts. `progress` is called on
    // this thread and, during the write, on the helper's output threads; it must
    // not block. An image this call attached is detached again when a later
    // stage fails. Only the waits between mount attempts observe `stopToken`
    // (CancellationError); the tools' and queries' errors are thrown unchanged.
    // `target.targetChanged` is called before any later stage, or before the
    // helper's error is thrown, whenever the target may no longer hold what it held.
    RestoreResult restore(const ImageFile& dmg, const std::string& targetDisk, const Progress& progress,
        std::stop_token stopToken = {}, const TargetEvents& target = {});

    // After the final re-mount: up to six attempts, five seconds apart, to mount
    // the disk's APFS volumes until "SONOMA" is mounted; the last mount points.
    std::map<std::string, std::string> remountAPFSVolumes(const std::string& disk, std::stop_token stopToken = {});

    // Links the source under the fixed link path, runs the helper with
    // "--source <link> --destination <target>", turns its progress output into
    // "write" reports and removes the link whatever the outcome. Throws
    // ImageRestoreError::restoreToolNotFound, the file system's error when the
    // link cannot be made, the runner's error carrying the helper's exit status,
    // or ImageRestoreError::restoreFailed when the helper ended with 0 without
    // the line that ends its copy. When the helper ended before its copy began,
    // the target's volumes are mounted again first; after any other end of the
    // helper, `events.targetChanged` is called.
    void runRestoreHelper(const std::string& source, const std::string& target, const Progress& progress,
        const TargetEvents& events = {});

private:
    RestoreResult restoreLocked(const ImageFile& dmg, const std::string& targetDisk, const Progress& progress,
        std::stop_token stopToken, const TargetEvents& target);
    void growDataPartition(const std::string& targetDisk);
    std::map<std::string, std::string> mountVolumes(const std::string& targetDisk, std::stop_token stopToken);
    void mountAPFSVolumes(const std::string& disk);
    void remountUnwrittenTarget(const std::string& target) const;
    void removeSourceLink() const;
    void log(std::string message) const;

    RestoreHelperLocation helper_;
    FileManagerService fileManagerSvc_;
    DiskTools diskTools_;
    ImageAttach imageAttach_;
    PartitionQueries queries_;
    CancellableWait wait_;
    LogFunction log_;
    APFSRemount remount_;
    std::mutex callMutex_;
};

// Reads the helper's output for its copy progress and reports each new, higher
// fraction of the restore (0.2 at the start of the write, 0.6 at a full copy).
// Two forms are read: a figure before a "%" sign ("  12.5% done"), and the
// helper's own "Percentage: N" log lines, which it writes to standard error.
// Safe to feed from the two output threads at once.
class HelperProgressReader {
public:
    explicit HelperProgressReader(ImageRestoreService::Progress progress);

    void handleHelperOutput(const std::string& chunk);

private:
    void accept(double percentage);

    ImageRestoreService::Progress progress_;
    std::mutex mutex_;
    double lastReportedFraction_ = 0.2;
};

// Follows the helper's standard error for the line it writes once its copy
// has ended, "Termination status: N". The helper also ends with 0 without
// copying (a value it was not given, a quit before the copy), so only that line
// with 0 tells a written drive; a percentage does not, as the whole copy of a
// small image may report none. The line may arrive split across chunks; only
// the end of the current line is kept.
class HelperTerminationReader {
public:
    void handleStandardError(std::string_view chunk);
    // Once the helper has ended: whether a line ended with "Termination status: 0".
    bool copyEndedWithSuccess() const;

private:
    void keepLineEnd(std::string_view text);

    std::string lineEnd_;
    bool copyEndedWithSuccess_ = false;
};

// "["LIVE": "/Volumes/LIVE", …]" in the dictionary's order, "[:]" when empty.
std::string mountPointsDescription(const std::map<std::string, std::string>& mountPoints);

} // namespace quarn::updater
