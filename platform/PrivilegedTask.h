#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quarn::platform {

// A program started with administrator rights, which the system first asks the
// user for. Its standard output is a pipe the caller reads; its standard error
// is not delivered.
class PrivilegedTask {
public:
    // Results of launch().
    static constexpr int launchSucceeded = 0;
    static constexpr int authorizationDenied = -60005;
    static constexpr int launchFailed = -60008;

    virtual ~PrivilegedTask() = default;

    // Called once, on a background thread, with the exit status when the program
    // has ended. Set it before launch().
    virtual void setTerminationHandler(std::function<void(int exitStatus)> handler) = 0;

    // Obtains the rights and starts the program; launchSucceeded or a failure status.
    virtual int launch(const std::filesystem::path& launchPath, const std::vector<std::string>& arguments) = 0;

    // Read end of the program's standard output; -1 before a successful launch.
    virtual int outputDescriptor() const = 0;
    virtual bool isRunning() const = 0;
    // Asks the program and every process it started to end (SIGTERM); does
    // nothing once the program has ended.
    virtual void terminate() = 0;
    // Blocks until the program has ended; its exit status (128 + signal when killed).
    virtual int waitUntilExit() = 0;
    virtual std::optional<int> exitStatus() const = 0;
    // The launch path and arguments, for log lines.
    virtual std::string description() const = 0;
};

} // namespace quarn::platform
