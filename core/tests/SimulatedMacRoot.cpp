#include "core/tests/SimulatedMacRoot.h"

#include "platform/sandbox/SandboxBuilder.h"

#include <cstdlib>

namespace quarn::testing {

SimulatedMacRoot::SimulatedMacRoot()
{
    platform::SystemFacts facts;
    facts.productVersion = "14.5";
    facts.buildVersion = "23F79";
    platform::SandboxBuilder::createMac(folder_.path(), facts);
    if (const char* previous = std::getenv("QUARN_SIM_ROOT"))
        previousRoot_ = previous;
    ::setenv("QUARN_SIM_ROOT", folder_.path().c_str(), 1);
}

SimulatedMacRoot::~SimulatedMacRoot()
{
    if (previousRoot_)
        ::setenv("QUARN_SIM_ROOT", previousRoot_->c_str(), 1);
    else
        ::unsetenv("QUARN_SIM_ROOT");
}

} // namespace quarn::testing
