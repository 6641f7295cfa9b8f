/*
 * Builds the services an update run works with from one environment and one log store, so they
 * share the same platform, tool paths and log. The environment's platform must be set, since it is
 * dereferenced here.
 */
#include "updater/core/Orchestrator/OrchestratorServices.h"

namespace quarn::updater {

// Members are initialized in the order the class declares them, not in the order of this list.
// backupService has to be declared before backupRunRecords, which asks it for backupRoot() during
// construction.
OrchestratorServices::OrchestratorServices(const UpdaterEnvironment& environment, LogStore& logStore)
    : usbService(logStore, FileManagerService(*environment.platform), *environment.platform,
          DiskTools(environment.diskToolPaths)),
      diskService(*environment.platform),
      downloadService(environment.download, mainThreadLog(logStore)),
      imageRestoreService(RestoreHelperLocation{environment.mainBundlePath, environment.restoreSourceLink,
                                                 environment.instanceLockDescriptor},
          FileManagerService(*environment.platform), DiskTools(environment.diskToolPaths), environment.wait,
          mainThreadLog(logStore)),
      backupService(environment.homeFolder, FileManagerService(*environment.platform), mainThreadLog(logStore),
          environment.clock, rsyncService, DiskTools(environment.diskToolPaths), *environment.platform),
      backupRunRecords(backupService.backupRoot(), environment.clock),
      blessService(*environment.platform, updaterCommandRunner(),
          VolumeIconToolPaths{environment.diskToolPaths.setFile, environment.diskToolPaths.touch},
          mainThreadLog(logStore)),
      targetDriveSafety(DiskTools(environment.diskToolPaths), *environment.platform),
      diskTools(environment.diskToolPaths)
{
}

} // namespace quarn::updater
