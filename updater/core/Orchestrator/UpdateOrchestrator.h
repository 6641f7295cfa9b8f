#pragma once

#include "updater/core/Errors/UpdateError.h"
#include "updater/core/LogStore.h"
#include "updater/core/Models/DriveInfo.h"
#include "updater/core/Models/UpdateMode.h"
#include "updater/core/Orchestrator/OrchestratorServices.h"
#include "updater/core/Orchestrator/StepContext.h"
#include "updater/core/Orchestrator/UpdaterEnvironment.h"
#include "updater/core/Orchestrator/UpdateStepModel.h"
#include "updater/core/Utils/ObservableObject.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace quarn::updater {

class AppState;

// A connected drive's earlier run that stopped once the drive was being written
// and never put its configurations back, as the log and the screens name it.
struct InterruptedRunNotice {
    std::string driveSerial;
    std::string driveName;
    std::filesystem::path backupFolder;

    // "An earlier update of <drive> did not finish. Its configurations are kept
    // in the backup folder <folder>"
    std::string text() const;

    friend bool operator==(const InterruptedRunNotice&, const InterruptedRunNotice&) = default;
};

// The one object through which the window sees and drives the update. It lives
// on the main thread, publishes the pipeline's state (`changed` follows every
// change), runs the start-up checks and the eight-step pipeline: the
// bookkeeping on the main thread, every wait on a tool, a disk or the network
// on a worker thread, so the window never freezes. It owns one instance of each
// updater service, made from the environment it is given.
class UpdateOrchestrator : public ObservableObject {
    Q_OBJECT

public:
    using UpdateStep = quarn::updater::UpdateStep;
    using StepState = quarn::updater::StepState;
    using StepStatus = quarn::updater::StepStatus;
    using UpdatePhase = quarn::updater::UpdatePhase;

    // A step's work. It returns when its step is done (or after marking it
    // skipped) and throws to fail the step and the run.
    using StepBody = std::function<void(StepContext&)>;

    struct StepBodies {
        StepBody backup;
        StepBody validateDrive;
        StepBody download;
        StepBody verify;
        StepBody write;
        StepBody expand;
        StepBody restore;
        StepBody done;
    };

    // The pipeline's own steps, over services made from `environment`.
    explicit UpdateOrchestrator(UpdaterEnvironment environment = {}, LogStore& logStore = LogStore::shared(),
        QObject* parent = nullptr);
    // The given step bodies in place of the pipeline's own; every body must be given.
    UpdateOrchestrator(UpdaterEnvironment environment, StepBodies stepBodies, LogStore& logStore = LogStore::shared(),
        QObject* parent = nullptr);
    // Cancels a run whose task is still held and waits for its running body.
    ~UpdateOrchestrator() override;

    const UpdatePhase& currentPhase() const { return currentPhase_; }
    const std::vector<StepStatus>& steps() const { return steps_; }
    double overallProgress() const { return overallProgress_; }
    const std::string& currentStepDescription() const { return currentStepDescription_; }
    const std::optional<UpdateError>& error() const { return error_; }
    bool isRunning() const { return isRunning_; }
    const std::optional<DriveInfo>& detectedDrive() const { return detectedDrive_; }
    UpdateMode selectedMode() const { return selectedMode_; }
    bool recoveryMode() const { return recoveryMode_; }
    const std::vector<DriveInfo>& blankExternalDrives() const { return blankExternalDrives_; }
    const std::vector<DriveInfo>& multipleDrivesDetected() const { return multipleDrivesDetected_; }
    // The interrupted runs of the connected drives that the last start-up checks
    // found, oldest first; a run that puts its drive's configurations back ends
    // the naming of that drive's.
    const std::vector<InterruptedRunNotice>& interruptedRunNotices() const { return interruptedRunNotices_; }
    LogStore& logStore() const { return logStore_; }
    OrchestratorServices& services() const { return *services_; }
    const std::string& manualURL() const { return environment_.manualURL; }
    // Whether the task of the latest run is still held (a cancel releases it).
    bool hasUpdateTask() const { return updateTask_.has_value(); }
    // Whether the running update has begun its write step. From then on the
    // drive is being written and the run is not stopped: it ends by putting the
    // configurations back.
    bool writeHasBegun() const;

    void setSelectedMode(UpdateMode mode);
    void setDetectedDrive(std::optional<DriveInfo> drive);
    void setRecoveryMode(bool recoveryMode);

    // All eight records pending, with their short labels and no progress.
    void resetSteps();

    // Checks where and on what the updater runs, then looks for the product
    // drive, else for a blank drive to image in recovery mode. Returns at once;
    // the outcome is published (a failure in `error`), the phase ends `idle`
    // and `startupChecksFinished` follows.
    void runStartupChecks();
    // Forgets the drives, the error and the on-screen log, then runs the checks again.
    void rescan();
    // Makes the blank drive the user confirmed the target of the next run.
    void selectRecoveryDrive(const DriveInfo& drive);
    // Empties the download cache off the main thread, then logs it and tells
    // the window's state, when it still exists. A failure is only logged, as a
    // warning with its reason: the window is not told the cache is empty.
    void clearCache(AppState* appState);

    // Shows one report of the image restore: logged, shown as the step
    // description and taken as the write step's progress.
    void handleRestoreProgress(const RestoreProgress& report);

    // Starts a run, or refuses while one is running or when there is no drive.
    // Returns before the first step begins.
    void startUpdate(UpdateMode mode, std::optional<std::filesystem::path> offlineDMG = std::nullopt);
    // Asks the run to stop before its next step; a running step ends at once
    // where it waits on the network or reads the image, and otherwise finishes.
    // Once the write has begun the request is only logged, with its reason.
    void cancelUpdate();

    void updateStep(UpdateStep step, StepState state, std::optional<std::string> detail = std::nullopt);
    // Stores the step's progress clamped to 0…1 (a value that is not a number is 0).
    void updateStepProgress(UpdateStep step, double progress);
    void recalculateOverallProgress();

signals:
    void startupChecksFinished();

private:
    struct PipelineRun;

    UpdateOrchestrator(UpdaterEnvironment environment, std::optional<StepBodies> stepBodies, LogStore& logStore,
        QObject* parent);

    void applyDetectedDrives(std::vector<DriveInfo> drives, InterruptedRunScan interruptedRuns);
    void applyBlankExternalDrives(std::vector<DriveInfo> drives, const InterruptedRunScan& interruptedRuns);
    void nameInterruptedRuns(const std::vector<DriveInfo>& connectedDrives, const InterruptedRunScan& interruptedRuns);
    void failStartupChecks(std::exception_ptr failure);
    void finishStartupChecks();

    void log(std::string_view message);
    const StepBody& body(UpdateStep step) const;
    void runNextStep();
    void finishStep(std::exception_ptr failure);
    void endRun(std::exception_ptr error);
    void settleInterruptedRuns();

    UpdaterEnvironment environment_;
    LogStore& logStore_;
    // Shared with the background work of the start-up checks, which may
    // outlast the orchestrator.
    std::shared_ptr<OrchestratorServices> services_;
    StepBodies stepBodies_;

    UpdatePhase currentPhase_ = UpdatePhase::idle();
    std::vector<StepStatus> steps_;
    double overallProgress_ = 0;
    std::string currentStepDescription_;
    std::optional<UpdateError> error_;
    bool isRunning_ = false;
    std::optional<DriveInfo> detectedDrive_;
    UpdateMode selectedMode_ = UpdateMode::online;
    bool recoveryMode_ = false;
    std::vector<DriveInfo> blankExternalDrives_;
    std::vector<DriveInfo> multipleDrivesDetected_;
    std::vector<InterruptedRunNotice> interruptedRunNotices_;

    std::unique_ptr<PipelineRun> run_;
    std::optional<std::stop_source> updateTask_;
};

} // namespace quarn::updater
