#include "image-restore/Platform/SimulatedMac.h"

#include "image-restore/Platform/PlatformPrivilegedTask.h"
#include "platform/HostPaths.h"
#include "platform/MacPlatform.h"

namespace halvex {

HelperServices makeHelperServices(const Bundle& bundle)
{
    using quarn::platform::HostPaths;
    using quarn::platform::MacPlatform;

    HelperServices services;
    services.clock = std::make_shared<SteadyClock>();
    services.taskRunner = std::make_shared<ProcessTaskRunner>(*services.clock);
    // The Mac's own runner asks for administrator rights; on the simulated Mac
    // its sandbox answers (granted, denied or failing).
    services.makePrivilegedTask = []() -> std::unique_ptr<PrivilegedTask> {
        return std::make_unique<PlatformPrivilegedTask>(MacPlatform::current());
    };
    services.diskutilPath = HostPaths::diskutil().string();
    services.shellPath = HostPaths::shell().string();
    // The copy tool in the bundle maps the simulated Mac's device nodes to
    // their disk files and refuses anything outside its sandbox.
    services.copyToolPath = (bundle.resourcePath() / "dc3dd" / "dc3dd").string();
    return services;
}

} // namespace halvex
