#pragma once

#include "updater/core/Errors/UpdateError.h"
#include "updater/core/LogStore.h"
#include "updater/core/Models/DriveInfo.h"
#include "updater/core/Models/UpdateMode.h"
#include "updater/core/Orchestrator/StepContext.h"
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

// The one object through which the window sees and drives the update. It lives
// on the main thread, publishes the pipeline's state (`changed` follows every
// change) and runs the eight-step pipeline: the bookkeeping on the main thread,
// each step body on a worker thread, so the window never waits for a step.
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

    // Every body must be given.
    explicit UpdateOrchestrator(StepBodies stepBodies, LogStore& logStore = LogStore::shared(), QObject* parent = nullptr);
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
    LogStore& logStore() const { return logStore_; }
    // Whether the task of the latest run is still held (a cancel releases it).
    bool hasUpdateTask() const { return updateTask_.has_value(); }

    void setSelectedMode(UpdateMode mode);
    void setDetectedDrive(std::optional<DriveInfo> drive);
    void setRecoveryMode(bool recoveryMode);

    // All eight records pending, with their short labels and no progress.
    void resetSteps();

    // Starts a run, or refuses while one is running or when there is no drive.
    // Returns before the first step begins.
    void startUpdate(UpdateMode mode, std::optional<std::filesystem::path> offlineDMG = std::nullopt);
    // Asks the run to stop before its next step; the running step finishes.
    void cancelUpdate();

    void updateStep(UpdateStep step, StepState state, std::optional<std::string> detail = std::nullopt);
    // Stores the step's progress clamped to 0…1 (a value that is not a number is 0).
    void updateStepProgress(UpdateStep step, double progress);
    void recalculateOverallProgress();

private:
    struct PipelineRun;

    void log(std::string_view message);
    const StepBody& body(UpdateStep step) const;
    void runNextStep();
    void finishStep(std::exception_ptr failure);
    void endRun(std::exception_ptr error);

    StepBodies stepBodies_;
    LogStore& logStore_;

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

    std::unique_ptr<PipelineRun> run_;
    std::optional<std::stop_source> updateTask_;
};

} // namespace quarn::updater
