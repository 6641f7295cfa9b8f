#include "updater/app/Views/OrchestratorEntries.h"

#include "updater/core/Orchestrator/UpdateOrchestrator.h"

namespace quarn::updater::views::OrchestratorEntries {

// NOT WIRED YET: these entries are still being added to the orchestrator.
// Until then they do nothing, so the drive state stays as published.

void runStartupChecks(UpdateOrchestrator&) {}

void rescan(UpdateOrchestrator&) {}

void selectRecoveryDrive(UpdateOrchestrator&, const DriveInfo&) {}

void clearCache(UpdateOrchestrator&, std::function<void()>) {}

} // namespace quarn::updater::views::OrchestratorEntries
