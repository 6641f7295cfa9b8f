#include "updater/app/OrchestratorFactory.h"

#include "updater/core/Errors/UpdateError.h"
#include "updater/core/Orchestrator/UpdateOrchestrator.h"

#include <string>

namespace quarn::updater {

namespace {

// The pipeline's step services are not part of this build yet: a step that
// has no service fails its run with a plain message instead of pretending
// to have done its work.
UpdateOrchestrator::StepBody unavailable(const char* step)
{
    return [step](StepContext&) {
        throw UpdateError::unknown(std::string("The step \"") + step + "\" is not available in this build.");
    };
}

} // namespace

std::unique_ptr<UpdateOrchestrator> makeUpdateOrchestrator()
{
    return std::make_unique<UpdateOrchestrator>(UpdateOrchestrator::StepBodies{
        .backup = unavailable("backup"),
        .validateDrive = unavailable("validateDrive"),
        .download = unavailable("download"),
        .verify = unavailable("verify"),
        .write = unavailable("write"),
        .expand = unavailable("expand"),
        .restore = unavailable("restore"),
        .done = unavailable("done"),
    });
}

} // namespace quarn::updater
