/*
 * Runs the update as a chain of steps whose bookkeeping stays on one thread while each body works
 * on another. Starting a run creates its record and queues the first step; a worker runs the body
 * and queues the outcome back, which either moves on to the next step or ends the run. Stop
 * requests are looked at between steps, and a running body gets the same stop token through its
 * context. The run record outlives the run and is replaced by the next start, so code that reads
 * it must also check whether a run is active.
 */
#include "updater/core/Orchestrator/UpdateOrchestrator.h"

#include "updater/core/Errors/CancellationError.h"
#include "core/Utils/LocalizedDescription.h"
#include "updater/core/Orchestrator/PipelineSteps.h"
#include "updater/core/UpdaterLog.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <thread>

namespace quarn::updater {
namespace {

// The description shown while a step runs.
std::string_view longLabel(UpdateStep step)
{
    switch (step) {
    case UpdateStep::backup: return "Backing up current configurations";
    case UpdateStep::validateDrive: return "Validating target drive";
    case UpdateStep::download: return "Locating/downloading disk image";
    case UpdateStep::verify: return "Verifying integrity";
    case UpdateStep::write: return "Writing disk image to target drive";
    case UpdateStep::expand: return "Verifying partitions";
    case UpdateStep::restore: return "Restoring configurations";
    case UpdateStep::done: return "Finalizing";
    }
    return {};
}

// The backup folder of a run that may have left the drive without the
// configurations it saved: the helper has run on the drive and the backup holds
// at least one item.
std::optional<std::string> backupFolderKeepingConfigurations(const RunValues& values)
{
    if (!values.driveChanged || !values.backupManifest || !values.backupManifest->savedAnything())
        return std::nullopt;
    return values.backupManifest->backupPath;
}

bool isCancellation(const std::exception_ptr& error)
{
    // Rethrowing is the way to learn the type behind an exception pointer, and classes derived
    // from CancellationError match too. The pointer must not be null.
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

std::string InterruptedRunNotice::text() const
{
    return "An earlier update of " + driveName + " did not finish. Its configurations are kept in the backup folder "
        + backupFolder.string();
}

// One run: its task's stop source, the values handed between its steps and the
// worker thread of the step that is running.
struct UpdateOrchestrator::PipelineRun {
    PipelineRun(UpdateMode mode, std::optional<std::filesystem::path> offlineDMG)
        : mode(mode), offlineDMG(std::move(offlineDMG))
    {
    }

    const UpdateMode mode;
    const std::optional<std::filesystem::path> offlineDMG;
    std::stop_source stopSource;
    RunValues values;
    std::size_t stepIndex = 0;
    // Set just before the write step starts and not cleared again, so the expand, restore and done
    // steps of the same run also count as past the point of cancelling.
    bool writeBegun = false;
    std::unique_ptr<StepContext> context;
    std::jthread worker; // last: joined before the context and values go
};

UpdateOrchestrator::UpdateOrchestrator(UpdaterEnvironment environment, LogStore& logStore, QObject* parent)
    : UpdateOrchestrator(std::move(environment), std::nullopt, logStore, parent)
{
}

UpdateOrchestrator::UpdateOrchestrator(UpdaterEnvironment environment, StepBodies stepBodies, LogStore& logStore,
    QObject* parent)
    : UpdateOrchestrator(std::move(environment), std::optional(std::move(stepBodies)), logStore, parent)
{
}

// Both public constructors end here. The members are initialized in the order the class declares
// them, so services_ must stay declared after environment_ and before stepBodies_, whose default
// bodies are built over *services_.
UpdateOrchestrator::UpdateOrchestrator(UpdaterEnvironment environment, std::optional<StepBodies> stepBodies,
    LogStore& logStore, QObject* parent)
    : ObservableObject(parent),
      environment_(std::move(environment)),
      logStore_(logStore),
      services_(std::make_shared<OrchestratorServices>(environment_, logStore)),
      stepBodies_(stepBodies ? std::move(*stepBodies) : pipelineStepBodies(*services_))
{
    // An empty std::function would otherwise throw only when its step came up, possibly after the
    // drive had been written.
    for (UpdateStep step : allUpdateSteps) {
        if (!body(step))
            throw std::invalid_argument("Every pipeline step needs a body");
    }
    resetSteps();
}

UpdateOrchestrator::~UpdateOrchestrator()
{
    // The worker listens to the run's own stop source, not to the one inside std::jthread, so the
    // stop has to be requested here. Resetting run_ then joins the worker while the members its
    // body may use still exist. A finishStep call already queued is dropped by Qt along with this
    // object.
    if (updateTask_)
        updateTask_->request_stop();
    run_.reset();
}

void UpdateOrchestrator::setSelectedMode(UpdateMode mode) { publish(selectedMode_, mode); }
void UpdateOrchestrator::setDetectedDrive(std::optional<DriveInfo> drive) { publish(detectedDrive_, std::move(drive)); }
void UpdateOrchestrator::setRecoveryMode(bool recoveryMode) { publish(recoveryMode_, recoveryMode); }

void UpdateOrchestrator::resetSteps()
{
    std::vector<StepStatus> records;
    // The detail starts as the short label and is replaced by the long one when the step begins to
    // run.
    for (UpdateStep step : allUpdateSteps)
        records.push_back(StepStatus{rawValue(step), step, StepState::pending, std::string(shortLabel(step)), 0});
    publish(steps_, std::move(records));
}

void UpdateOrchestrator::startUpdate(UpdateMode mode, std::optional<std::filesystem::path> offlineDMG)
{
    // This guard also protects the worker: replacing run_ during a run would destroy the record
    // that the running step uses.
    if (isRunning_) {
        log("⚠ Update already in progress");
        return;
    }
    if (!detectedDrive_) {
        publish(error_, UpdateError::noDriveDetected());
        return;
    }
    // Set before returning, not when the first step begins, so a second call made in between is
    // refused.
    publish(isRunning_, true);
    publish(currentPhase_, UpdatePhase::running());
    publish(selectedMode_, mode);
    resetSteps();

    log("🚀 Starting update pipeline in " + std::string(rawValue(mode)) + " mode");
    if (mode == UpdateMode::tester)
        log("⚙ Developer mode: using internal testing channel (quarn_tessel-dev)");

    run_ = std::make_unique<PipelineRun>(mode, std::move(offlineDMG));
    // Copies of a stop_source share one stop state, so a request made through updateTask_ is seen
    // by the run's own source and by the tokens given to the steps.
    updateTask_ = run_->stopSource;
    // Queued so that the caller returns first. A cancel that arrives before the first step is
    // caught by the check at the top of runNextStep.
    QMetaObject::invokeMethod(this, [this] { runNextStep(); }, Qt::QueuedConnection);
}

// isRunning_ is part of the test because a finished run stays in run_ with writeBegun still set.
bool UpdateOrchestrator::writeHasBegun() const { return isRunning_ && run_ && run_->writeBegun; }

void UpdateOrchestrator::cancelUpdate()
{
    log("User requested cancellation...");
    // The helper's copy cannot be stopped, and stopping after it would leave
    // the configurations off the drive.
    if (writeHasBegun()) {
        log("⚠ Not cancelled: the drive is being written, and the update finishes by putting the configurations back");
        return;
    }
    if (updateTask_)
        updateTask_->request_stop();
    // Drops only this handle. The run keeps its own source, so the request stays in force until
    // the run has ended.
    updateTask_.reset();
}

void UpdateOrchestrator::updateStep(UpdateStep step, StepState state, std::optional<std::string> detail)
{
    const auto record = std::ranges::find(steps_, step, &StepStatus::step);
    if (record == steps_.end())
        return;
    // The record is edited in place, without publish, so changed has to be emitted by hand.
    // Without a detail the earlier text stays.
    record->state = state;
    if (detail)
        record->detail = std::move(detail);
    emit changed();
    recalculateOverallProgress();
}

void UpdateOrchestrator::updateStepProgress(UpdateStep step, double progress)
{
    const auto record = std::ranges::find(steps_, step, &StepStatus::step);
    if (record == steps_.end())
        return;
    // NaN is tested first because comparisons with it are false and std::min would let it through.
    // For example, 1.7 is stored as 1 and -0.2 as 0.
    record->progress = std::isnan(progress) || progress < 0 ? 0.0 : std::min(progress, 1.0);
    emit changed();
    recalculateOverallProgress();
}

void UpdateOrchestrator::recalculateOverallProgress()
{
    if (steps_.empty()) {
        publish(overallProgress_, 0.0);
        return;
    }
    // Each succeeded step counts as a full share and the running one as at most half of its share.
    // With 4 of 8 steps succeeded and the fifth at 0.6, the result is 4/8 + 0.6 * 0.5 / 8 =
    // 0.5375; it jumps to 0.625 when the fifth succeeds.
    const auto count = static_cast<double>(steps_.size());
    double progress = static_cast<double>(std::ranges::count(steps_, StepState::success, &StepStatus::state)) / count;
    if (const auto running = std::ranges::find(steps_, StepState::running, &StepStatus::state); running != steps_.end())
        progress += running->progress * 0.5 / count;
    publish(overallProgress_, std::min(progress, 1.0));
}

void UpdateOrchestrator::log(std::string_view message) { logMessage(logStore_, message); }

const UpdateOrchestrator::StepBody& UpdateOrchestrator::body(UpdateStep step) const
{
    switch (step) {
    case UpdateStep::backup: return stepBodies_.backup;
    case UpdateStep::validateDrive: return stepBodies_.validateDrive;
    case UpdateStep::download: return stepBodies_.download;
    case UpdateStep::verify: return stepBodies_.verify;
    case UpdateStep::write: return stepBodies_.write;
    case UpdateStep::expand: return stepBodies_.expand;
    case UpdateStep::restore: return stepBodies_.restore;
    case UpdateStep::done: return stepBodies_.done;
    }
    throw std::invalid_argument("No such pipeline step");
}

// Starts the next step's body on a worker, or ends the run when it was asked to
// stop. The body's outcome comes back through `finishStep` on the main thread.
void UpdateOrchestrator::runNextStep()
{
    PipelineRun& run = *run_;
    // Checked before the next record is touched, so a cancelled run leaves that step pending. A
    // step that finished despite the request keeps its success.
    if (run.stopSource.stop_requested()) {
        endRun(std::make_exception_ptr(CancellationError()));
        return;
    }
    const UpdateStep step = allUpdateSteps[run.stepIndex];
    const std::string label(longLabel(step));
    // Set before the step's record changes, so the screens see both at once.
    if (step == UpdateStep::write)
        run.writeBegun = true;
    updateStep(step, StepState::running, label);
    publish(currentStepDescription_, label);

    // Replacing the previous context is possible because finishStep has already joined the worker
    // that used it.
    run.context = std::make_unique<StepContext>(*this, step, run.mode, run.offlineDMG, detectedDrive_, recoveryMode_,
        run.values, run.stopSource.get_token());
    // The references stay valid because the worker is joined before the context is replaced and
    // before the orchestrator's members are destroyed.
    run.worker = std::jthread([this, &stepBody = body(step), &context = *run.context] {
        std::exception_ptr failure;
        try {
            stepBody(context);
        } catch (...) {
            // An exception that left the thread function would terminate the process, so every
            // failure is carried to the main thread as a pointer; null means success.
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(this, [this, failure] { finishStep(failure); }, Qt::QueuedConnection);
    });
}

void UpdateOrchestrator::finishStep(std::exception_ptr failure)
{
    PipelineRun& run = *run_;
    // Posting this call was the worker's last act, so the join is short. It also makes what the
    // body wrote visible to this thread.
    run.worker.join();
    const UpdateStep step = allUpdateSteps[run.stepIndex];

    if (failure) {
        // A body that stops with CancellationError has its step marked failed too; endRun then
        // decides whether the run as a whole counts as cancelled.
        updateStep(step, StepState::failed, localizedDescription(failure));
        recalculateOverallProgress();
        endRun(failure);
        return;
    }
    // A body may have marked its own step skipped, and that must not be overwritten with success.
    const auto record = std::ranges::find(steps_, step, &StepStatus::step);
    if (record == steps_.end() || record->state != StepState::skipped)
        updateStep(step, StepState::success);
    recalculateOverallProgress();

    // Returning here keeps stepIndex from passing the last entry of allUpdateSteps.
    if (step == UpdateStep::done) {
        settleInterruptedRuns();
        publish(currentPhase_, UpdatePhase::completed(true));
        log("🎉 All steps completed successfully");
        publish(isRunning_, false);
        return;
    }
    ++run.stepIndex;
    runNextStep();
}

// Ends a run that failed or was stopped; a completed one ends in finishStep. The error must not be
// null. A cancellation leaves error_ as it was.
void UpdateOrchestrator::endRun(std::exception_ptr error)
{
    settleInterruptedRuns();
    if (isCancellation(error)) {
        publish(currentPhase_, UpdatePhase::cancelled());
        log("⚠ Update cancelled by user");
    } else {
        UpdateError published = asUpdateError(error);
        std::string failure = "❌ Update failed: " + localizedDescription(error);
        if (auto backupFolder = backupFolderKeepingConfigurations(run_->values)) {
            published = published.keepingConfigurationsIn(std::move(*backupFolder));
            failure += " — " + *published.configurationsNotice();
        }
        // The error goes out before the phase, so an observer that reacts to the failed phase
        // already finds it.
        publish(error_, std::move(published));
        publish(currentPhase_, UpdatePhase::completed(false));
        log(failure);
    }
    // Cleared last, so a new run is accepted only once this one's outcome has been published and
    // logged.
    publish(isRunning_, false);
}

// A run that put its drive's configurations back ends the naming of the
// drive's earlier runs whose configurations it put back. Any other end of a
// run names them again, before its last line: a recovery run, which neither
// backs up nor restores, included.
void UpdateOrchestrator::settleInterruptedRuns()
{
    if (!detectedDrive_)
        return;
    const std::string& serial = detectedDrive_->serialNumber;
    const RunValues& values = run_->values;
    if (values.configurationsRestored) {
        std::vector<InterruptedRunNotice> notices = interruptedRunNotices_;
        const auto& stillNamed = values.runsStillInterrupted;
        // Suppose this drive has notices for folders A and B, another drive has one for C, and
        // only B is still interrupted. A is erased, B and C stay, and the loop below logs B.
        std::erase_if(notices, [&](const InterruptedRunNotice& notice) {
            return notice.driveSerial == serial
                && std::ranges::find(stillNamed, notice.backupFolder) == stillNamed.end();
        });
        publish(interruptedRunNotices_, std::move(notices));
    }
    for (const InterruptedRunNotice& notice : interruptedRunNotices_)
        if (notice.driveSerial == serial)
            log("⚠ " + notice.text());
}

} // namespace quarn::updater
