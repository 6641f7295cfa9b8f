#pragma once

#include "updater/core/Models/DriveInfo.h"

#include <functional>

namespace quarn::updater {
class UpdateOrchestrator;
}

namespace quarn::updater::views {

// The orchestrator's start-up checks and drive-choice entries, as every
// screen calls them. Each returns at once; the outcome arrives as the
// orchestrator's published state.
namespace OrchestratorEntries {

void runStartupChecks(UpdateOrchestrator& orchestrator);
void rescan(UpdateOrchestrator& orchestrator);
void selectRecoveryDrive(UpdateOrchestrator& orchestrator, const DriveInfo& drive);
// Empties the download cache, then calls `whenCleared` (also when emptying failed).
void clearCache(UpdateOrchestrator& orchestrator, std::function<void()> whenCleared);

} // namespace OrchestratorEntries

} // namespace quarn::updater::views
