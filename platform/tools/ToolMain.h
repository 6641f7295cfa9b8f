#pragma once

#include "platform/sandbox/Sandbox.h"

#include <functional>
#include <string>
#include <vector>

namespace quarn::platform {

using ToolArguments = std::vector<std::string>;
using ToolBody = std::function<int(Sandbox& sandbox, const ToolArguments& arguments)>;

// The common frame of a stand-in tool: opens the sandbox HostPaths names,
// applies a fault switch set for this call, runs the body and turns a
// SandboxError into a message on standard error and exit status 1.
int runTool(const std::string& tool, int argc, char** argv, const ToolBody& body);

// Prints a property list on standard output.
void printPlist(const nlohmann::json& value);

// Removes a flag (such as "-plist") from the arguments; whether it was there.
bool takeFlag(ToolArguments& arguments, const std::string& flag);

// The usage error of a tool: message on standard error, status 1.
int usageError(const std::string& tool, const std::string& message);

} // namespace quarn::platform
