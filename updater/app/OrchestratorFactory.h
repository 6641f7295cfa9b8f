#pragma once

#include <memory>

namespace quarn::updater {

class UpdateOrchestrator;

// The one place where the process's orchestrator is made, with the step
// bodies of the update pipeline.
std::unique_ptr<UpdateOrchestrator> makeUpdateOrchestrator();

} // namespace quarn::updater
