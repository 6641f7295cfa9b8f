#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace halvex {

// A program started with administrator rights. launch() obtains the right and
// starts the program; everything else follows the program it started. Output
// is the program's standard output only.
class PrivilegedTask {
public:
    virtual ~PrivilegedTask() = default;

    void setLaunchPath(std::string launchPath) { launchPath_ = std::move(launchPath); }
    void setArguments(std::vector<std::string> arguments) { arguments_ = std::move(arguments); }
    const std::string& launchPath() const { return launchPath_; }
    const std::vector<std::string>& arguments() const { return arguments_; }
    // The launch path and the arguments, for the log.
    std::string description() const;

    // Returns 0 when the right was obtained and the program started.
    virtual int launch() = 0;
    // Delivers the output in chunks as they arrive; returns at its end.
    virtual void readOutput(const std::function<void(std::string_view)>& onChunk) = 0;
    // Waits for the program's end and returns its exit status.
    virtual int waitUntilExit() = 0;
    // Both are safe from any thread while another one reads or waits.
    virtual bool isRunning() const = 0;
    // Stops the program and whatever it started.
    virtual void terminate() = 0;

private:
    std::string launchPath_;
    std::vector<std::string> arguments_;
};

using PrivilegedTaskFactory = std::function<std::unique_ptr<PrivilegedTask>()>;

} // namespace halvex
