#include "updater/core/Orchestrator/OrchestratorServices.h"

namespace quarn::updater {

OrchestratorServices::OrchestratorServices(const UpdaterEnvironment& environment, LogStore& logStore)
    : usbService(logStore, FileManagerService(*environment.platform), *environment.platform,
          DiskTools(environment.diskToolPaths)),
      diskService(*environment.platform),
      downloadService(environment.download, FileManagerService(*environment.platform), ServiceLog(logStore)),
      imageRestoreService(RestoreHelperLocation{environment.mainBundlePath, environment.restoreSourceLink},
          FileManagerService(*environment.platform), DiskTools(environment.diskToolPaths), environment.wait,
          ServiceLog(logStore)),
      backupService(environment.homeFolder, FileManagerService(*environment.platform), ServiceLog(logStore)),
      blessService(*environment.platform, SysCmdUtility(),
          VolumeIconToolPaths{environment.diskToolPaths.setFile, environment.diskToolPaths.touch},
          ServiceLog(logStore)),
      targetDriveSafety(DiskTools(environment.diskToolPaths)),
      diskTools(environment.diskToolPaths)
{
}

} // namespace quarn::updater
