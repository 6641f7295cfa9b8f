#include "image-restore/Platform/SimulatedMac.h"

#include <cstdlib>
#include <string_view>

namespace halvex {

namespace {

std::optional<std::string> environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    return std::string(value);
}

// The simulated Mac has no administrator to ask: the copy runs with the
// helper's own rights. Its configuration may refuse the right, as a user
// cancelling the prompt would.
class SimulatedAuthorization final : public AuthorizationService {
public:
    explicit SimulatedAuthorization(std::string answer) : answer_(std::move(answer)) {}

    int obtainRight(std::string_view right, bool) override
    {
        if (right != authorization::adminRight || answer_ == "denied")
            return authorization::denied;
        if (answer_ == "canceled")
            return authorization::canceled;
        return authorization::success;
    }

private:
    std::string answer_;
};

} // namespace

HelperServices makeHelperServices(const Bundle& bundle)
{
    HelperServices services;
    services.clock = std::make_shared<SteadyClock>();
    services.taskRunner = std::make_shared<ProcessTaskRunner>(*services.clock);

    auto authorization = std::make_shared<SimulatedAuthorization>(
        environmentValue("HALVEX_SIMULATED_AUTHORIZATION").value_or("granted"));
    services.makePrivilegedTask = [authorization]() -> std::unique_ptr<PrivilegedTask> {
        return std::make_unique<AuthorizedChildTask>(*authorization);
    };
    services.diskutilPath = environmentValue("HALVEX_SIMULATED_DISKUTIL").value_or(services.diskutilPath);
    // The copy tool in the bundle maps the simulated Mac's device nodes to
    // their disk files and refuses any real device of this machine.
    services.copyToolPath = (bundle.resourcePath() / "dc3dd" / "dc3dd").string();
    return services;
}

} // namespace halvex
