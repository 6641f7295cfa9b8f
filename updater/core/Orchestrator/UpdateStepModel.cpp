/*
 * Converts raw numbers to pipeline steps and gives each step its short label.
 */
#include "updater/core/Orchestrator/UpdateStepModel.h"

namespace quarn::updater {

std::optional<UpdateStep> updateStepFromRawValue(int value)
{
    // The cast is valid only inside the enumerators' range, and this test relies on their values
    // being consecutive: 8 gives done, while 0 and 9 give nullopt.
    if (value < rawValue(UpdateStep::backup) || value > rawValue(UpdateStep::done))
        return std::nullopt;
    return static_cast<UpdateStep>(value);
}

std::string_view shortLabel(UpdateStep step)
{
    switch (step) {
    case UpdateStep::backup: return "Backing Up…";
    case UpdateStep::validateDrive: return "Checking Drive";
    case UpdateStep::download: return "Downloading…";
    case UpdateStep::verify: return "Verifying…";
    case UpdateStep::write: return "Writing Disk…";
    case UpdateStep::expand: return "Repairing…";
    case UpdateStep::restore: return "Restoring…";
    case UpdateStep::done: return "Finalizing…";
    }
    return {};
}

} // namespace quarn::updater
