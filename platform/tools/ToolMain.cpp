/*
 * Wraps a tool's body with what the tools share: opening the sandbox, simulated faults and error
 * reporting. A fault is taken before the body runs, so a faulted call changes nothing through the
 * body.
 */
#include "platform/tools/ToolMain.h"

#include "platform/HostPaths.h"
#include "platform/plist/PropertyListValue.h"

#include <algorithm>
#include <iostream>

namespace quarn::platform {

int runTool(const std::string& tool, int argc, char** argv, const ToolBody& body)
{
    ToolArguments arguments(argv + 1, argv + argc);
    try {
        Sandbox sandbox(HostPaths::sandboxRoot());
        if (auto fault = sandbox.takeFault(tool, arguments)) {
            // This fault reports success but prints an array, which tests callers that expect a
            // dictionary.
            if (fault->kind == "nonDictionary") {
                printPlist(nlohmann::json::array({"simulated fault: not a dictionary"}));
                return 0;
            }
            std::cerr << tool << ": simulated failure of this call (status " << fault->exitStatus << ")\n";
            return fault->exitStatus;
        }
        return body(sandbox, arguments);
    } catch (const SandboxError& error) {
        std::cerr << tool << ": " << error.what() << '\n';
        return 1;
    } catch (const std::exception& error) {
        std::cerr << tool << ": " << error.what() << '\n';
        return 1;
    }
}

void printPlist(const nlohmann::json& value) { std::cout << plist::toXmlPlist(value) << std::flush; }

bool takeFlag(ToolArguments& arguments, const std::string& flag)
{
    auto it = std::find(arguments.begin(), arguments.end(), flag);
    if (it == arguments.end())
        return false;
    // Removes only the first occurrence; the remaining arguments keep their order.
    arguments.erase(it);
    return true;
}

int usageError(const std::string& tool, const std::string& message)
{
    // Only prints and returns the status, so the caller must return it to end the tool.
    std::cerr << tool << ": " << message << '\n';
    return 1;
}

} // namespace quarn::platform
