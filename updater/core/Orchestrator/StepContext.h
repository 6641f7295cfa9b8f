#pragma once

#include "core/Utils/QLogger.h"
#include "updater/core/Models/BackupManifest.h"
#include "updater/core/Models/DriveInfo.h"
#include "updater/core/Models/RestoreResult.h"
#include "updater/core/Models/UpdateMode.h"
#include "updater/core/Orchestrator/UpdateStepModel.h"
#include "updater/core/Services/BackupService.h"
#include "updater/core/Services/ImageFile.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace quarn::updater {

class UpdateOrchestrator;

// Values that live for one run only, handed from the step that writes them to
// the steps that read them.
struct RunValues {
    std::optional<BackupManifest> backupManifest; // backup step → restore step
    std::optional<ImageFile> image; // download step → verify and write steps
    std::optional<RestoreResult> restoreResult; // write step → partition, restore and finalize steps
    std::vector<UnrestoredItem> unrestoredItems; // restore step → finalize step
    // write step → the end of the run: the helper has run on the drive, which
    // may no longer hold the configurations the backup step saved.
    bool driveChanged = false;
    // write step → restore and finalize steps: the drive as the write left it.
    std::optional<DriveIdentity> writtenDrive;
    // restore or finalize step → the end of the run: every saved configuration
    // is back on the drive, and the run folder records it.
    bool configurationsRestored = false;
    // With configurationsRestored: the run folders the records still name as
    // interrupted, whose configurations this run did not put back.
    std::vector<std::filesystem::path> runsStillInterrupted;
};

// The running step's view of its run. A step body runs on a worker thread: it
// reads the snapshot taken when the step started, reads and writes the run's
// values, and reaches the orchestrator only through the calls below, which hand
// their work to the main thread in the order they are made.
class StepContext {
public:
    StepContext(UpdateOrchestrator& orchestrator, UpdateStep step, UpdateMode mode,
        std::optional<std::filesystem::path> offlineDMG, std::optional<DriveInfo> detectedDrive, bool recoveryMode,
        RunValues& runValues, std::stop_token stopToken);

    UpdateStep step() const { return step_; }
    UpdateMode mode() const { return mode_; }
    const std::optional<std::filesystem::path>& offlineDMG() const { return offlineDMG_; }
    const std::optional<DriveInfo>& detectedDrive() const { return detectedDrive_; }
    bool recoveryMode() const { return recoveryMode_; }
    RunValues& runValues() const { return runValues_; }

    // Asked to stop by a cancel request. A body whose own waiting ends because of
    // it throws CancellationError; otherwise it finishes its work normally.
    std::stop_token stopToken() const { return stopToken_; }

    void log(std::string message, QLogger::LogLevel level = QLogger::LogLevel::info) const;
    // Marks this step skipped; the runner keeps that state when the body returns.
    void markSkipped() const;
    // The fraction of this step done so far, 0 to 1.
    void reportProgress(double fraction) const;
    // Shows one report of the image restore (see UpdateOrchestrator::handleRestoreProgress).
    void reportRestoreProgress(RestoreProgress report) const;

private:
    void onMainThread(std::function<void(UpdateOrchestrator&)> work) const;

    UpdateOrchestrator& orchestrator_;
    UpdateStep step_;
    UpdateMode mode_;
    std::optional<std::filesystem::path> offlineDMG_;
    std::optional<DriveInfo> detectedDrive_;
    bool recoveryMode_;
    RunValues& runValues_;
    std::stop_token stopToken_;
};

} // namespace quarn::updater
