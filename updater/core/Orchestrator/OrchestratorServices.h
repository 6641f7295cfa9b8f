#pragma once

#include "updater/core/LogStore.h"
#include "updater/core/Orchestrator/UpdaterEnvironment.h"
#include "updater/core/Services/BackupRunRecords.h"
#include "updater/core/Services/BackupService.h"
#include "updater/core/Services/BlessService.h"
#include "updater/core/Services/DiskService.h"
#include "updater/core/Services/DownloadService.h"
#include "updater/core/Services/HashService.h"
#include "updater/core/Services/ImageRestoreService.h"
#include "updater/core/Services/TargetDriveSafety.h"
#include "updater/core/Services/USBService.h"

namespace quarn::updater {

// The one instance of each updater service that the orchestrator owns, made
// together when the orchestrator is made (which calls none of them). Each
// service that works with files has a file service of its own; every service
// logs to the orchestrator's log store.
struct OrchestratorServices {
    OrchestratorServices(const UpdaterEnvironment& environment, LogStore& logStore);

    OrchestratorServices(const OrchestratorServices&) = delete;
    OrchestratorServices& operator=(const OrchestratorServices&) = delete;

    USBService usbService;
    DiskService diskService;
    HashService hashService{.bufferSize = 1048576};
    DownloadService downloadService;
    ImageRestoreService imageRestoreService;
    // Made once and handed to the backup service.
    std::shared_ptr<RsyncService> rsyncService = std::make_shared<RsyncService>();
    BackupService backupService;
    // The records each run keeps in its backup folder, and their reading at start-up.
    BackupRunRecords backupRunRecords;
    BlessService blessService;
    // The target drive safety check of the validation and write steps.
    TargetDriveSafety targetDriveSafety;
    // The disk tool runs of the final step.
    DiskTools diskTools;
};

} // namespace quarn::updater
