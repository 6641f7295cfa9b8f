/*
 * Carries a step body's log lines, skip mark and progress from its worker thread to the
 * orchestrator. Each call packs its values into a function that onMainThread queues on the
 * orchestrator's thread, and returns without waiting for it to run.
 */
#include "updater/core/Orchestrator/StepContext.h"

#include "updater/core/Orchestrator/UpdateOrchestrator.h"
#include "updater/core/UpdaterLog.h"

namespace quarn::updater {

// The mode, paths and drive are the step's own copies; the orchestrator and the run values are
// held by reference and must outlive the context.
StepContext::StepContext(UpdateOrchestrator& orchestrator, UpdateStep step, UpdateMode mode,
    std::optional<std::filesystem::path> offlineDMG, std::optional<DriveInfo> detectedDrive, bool recoveryMode,
    RunValues& runValues, std::stop_token stopToken)
    : orchestrator_(orchestrator),
      step_(step),
      mode_(mode),
      offlineDMG_(std::move(offlineDMG)),
      detectedDrive_(std::move(detectedDrive)),
      recoveryMode_(recoveryMode),
      runValues_(runValues),
      stopToken_(std::move(stopToken))
{
}

void StepContext::log(std::string message, QLogger::LogLevel level) const
{
    onMainThread([message = std::move(message), level](UpdateOrchestrator& orchestrator) {
        logMessage(orchestrator.logStore(), message, level);
    });
}

void StepContext::markSkipped() const
{
    // Captures the step by value and not this context, which may be gone when the queued work
    // runs.
    onMainThread([step = step_](UpdateOrchestrator& orchestrator) {
        orchestrator.updateStep(step, StepState::skipped);
    });
}

void StepContext::reportProgress(double fraction) const
{
    onMainThread([step = step_, fraction](UpdateOrchestrator& orchestrator) {
        orchestrator.updateStepProgress(step, fraction);
    });
}

void StepContext::reportRestoreProgress(RestoreProgress report) const
{
    onMainThread([report = std::move(report)](UpdateOrchestrator& orchestrator) {
        orchestrator.handleRestoreProgress(report);
    });
}

// Posted work for one receiver runs on its thread in posting order, and before
// the runner hears that the body has returned, which is posted last.
void StepContext::onMainThread(std::function<void(UpdateOrchestrator&)> work) const
{
    // With the orchestrator as receiver, Qt drops calls still queued when it is destroyed.
    QMetaObject::invokeMethod(
        &orchestrator_, [&orchestrator = orchestrator_, work = std::move(work)] { work(orchestrator); },
        Qt::QueuedConnection);
}

} // namespace quarn::updater
