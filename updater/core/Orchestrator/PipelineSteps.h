#pragma once

#include "updater/core/Orchestrator/OrchestratorServices.h"
#include "updater/core/Orchestrator/StepContext.h"
#include "updater/core/Orchestrator/UpdateOrchestrator.h"

namespace quarn::updater {

// The bodies of the update pipeline's eight steps over the orchestrator's
// services. Each runs on a worker thread (see StepContext), returns when its
// step is done or skipped and throws to fail the step and the run.
UpdateOrchestrator::StepBodies pipelineStepBodies(OrchestratorServices& services);

// Saves the drive's configurations (skipped in recovery mode). An item that is
// on the drive but could not be saved ends the run here, before anything is erased.
void runBackupStep(StepContext& context, BackupService& backupService);
// The chosen DMG (offline), else a cached image that still matches the
// manifest, else a fresh download into the cache.
void runDownloadStep(StepContext& context, DownloadService& downloadService);
// The image's SHA-256 against the manifest's (skipped offline).
void runVerifyStep(StepContext& context, DownloadService& downloadService, const HashService& hashService);
// Checks the target once more, then erases it and writes, repairs, grows and
// mounts it through the image restore. Just before the helper starts, the run
// folder records that the write began; that record is withdrawn when the helper
// ended before its copy.
void runWriteStep(StepContext& context, const TargetDriveSafety& safety, ImageRestoreService& imageRestoreService,
    const BackupRunRecords& runRecords);
// Logs the size and free space of each volume the write mounted.
void runVerifyPartitionsStep(StepContext& context, DiskService& diskService);
// Copies the saved configurations onto the new volumes; what it could not put
// back is kept in the run's values for the finalize step. Once all are back,
// the run folder records it.
void runRestoreStep(StepContext& context, BackupService& backupService, const BackupRunRecords& runRecords);
// Re-mounts the disk, waits for "SONOMA", puts back the configurations whose
// volume was not mounted before and applies the volume icons. Fails with
// UpdateError::restoreFailed, after the icons, while any saved configuration is
// still off the drive.
void runFinalizeStep(StepContext& context, ImageRestoreService& imageRestoreService, BackupService& backupService,
    const BackupRunRecords& runRecords, BlessService& blessService, const DiskTools& diskTools);

} // namespace quarn::updater
