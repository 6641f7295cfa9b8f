// Stand-in for the Mac's indexing tool: "mdutil -s <volume>" reports indexing
// as enabled for every mounted volume of the simulated Mac.

#include "platform/tools/ToolMain.h"

#include <iostream>

using namespace quarn::platform;

namespace {

const char* const tool = "mdutil";

int mdutil(Sandbox& sandbox, const ToolArguments& arguments)
{
    if (arguments.size() != 2 || arguments[0] != "-s")
        return usageError(tool, "usage: mdutil -s <volume>");
    const Device* volume = sandbox.deviceAtPath(arguments[1]);
    if (!volume)
        throw SandboxError(SandboxError::Kind::notFound, arguments[1] + ": no mounted volume there");
    std::cout << arguments[1] << ":\n\tIndexing enabled.\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) { return runTool(tool, argc, argv, mdutil); }
