#pragma once

#include "updater/core/Orchestrator/UpdaterEnvironment.h"
#include "updater/core/Utils/InstanceLock.h"

#include <memory>
#include <optional>
#include <string>

namespace quarn::updater {

class UpdateOrchestrator;

// The updater's view of the simulated Mac: the Mac's own values, with the
// sandbox's folders in place of the system's (the download cache, the helper's
// source link, the user's home) and the sandbox's update server, trusted
// through the sandbox's certificate authority.
UpdaterEnvironment simulatedMacEnvironment();

// Points the update manifest and the manual at the sandbox's update server
// (`macsim serve`), which serves both: the manual is "/manual/" of the
// manifest's origin.
void useSandboxServer(UpdaterEnvironment& environment, const std::string& manifestURL);

// The lock that makes this process the simulated Mac's one updater, a file in
// the Mac's temporary folder; empty when another updater, or the helper of one
// still copying, holds it. Throws InstanceLockError when the lock, or the
// folder that holds it, cannot be used.
std::optional<InstanceLock> takeUpdaterLock();

// The one place where the process's orchestrator is made, on the simulated
// Mac, by the holder of the Mac's updater lock.
std::unique_ptr<UpdateOrchestrator> makeUpdateOrchestrator(const InstanceLock& lock);

} // namespace quarn::updater
