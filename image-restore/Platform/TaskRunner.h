#pragma once

#include "image-restore/Platform/Clock.h"

#include <chrono>
#include <stop_token>
#include <string>
#include <vector>

namespace halvex {

// Runs a tool to its end, as the unmount step needs it.
class TaskRunner {
public:
    using Seconds = std::chrono::duration<double>;

    virtual ~TaskRunner() = default;

    // Runs the tool, logs its standard output and lets at least the minimum
    // duration pass before it returns (a stop request cuts that wait short).
    // Returns the tool's exit status, or -1 when it could not be run.
    virtual int runTask(const std::string& launchPath, const std::vector<std::string>& arguments,
                        Seconds minimumDuration, std::stop_token stop) = 0;

    int runTask(const std::string& launchPath, const std::vector<std::string>& arguments)
    {
        return runTask(launchPath, arguments, Seconds::zero(), {});
    }
};

class ProcessTaskRunner final : public TaskRunner {
public:
    explicit ProcessTaskRunner(Clock& clock) : clock_(clock) {}

    using TaskRunner::runTask;
    int runTask(const std::string& launchPath, const std::vector<std::string>& arguments, Seconds minimumDuration,
                std::stop_token stop) override;

private:
    Clock& clock_;
};

} // namespace halvex
