/*
 * Runs a tool to its end on the calling thread, collects its output for one log entry, and then
 * waits out what is left of the minimum duration.
 */
#include "image-restore/Platform/TaskRunner.h"

#include "image-restore/Platform/SystemLog.h"
#include "platform/ChildProcess.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace halvex {

using quarn::platform::ChildProcess;

int ProcessTaskRunner::runTask(const std::string& launchPath, const std::vector<std::string>& arguments,
                               Seconds minimumDuration, std::stop_token stop)
{
    const Clock::TimePoint start = clock_.now();
    std::vector<std::string> argv{launchPath};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // Its standard error stays the helper's own.
    const auto tool = ChildProcess::start(argv, ChildProcess::Output::pipe, ChildProcess::Output::inherit);
    if (!tool) {
        systemLog("An error occurred: " + launchPath + ": " + std::strerror(errno));
        return -1;
    }
    std::string output;
    // Read to the end before waiting: a tool that fills the pipe would block on its output and
    // never exit.
    ChildProcess::readChunks(tool->outputDescriptor, [&output](std::string_view chunk) { output.append(chunk); });
    ::close(tool->outputDescriptor);
    const int status = ChildProcess::wait(tool->pid);
    systemLog("Command output:\n" + output);

    // A tool that took 1.2 s of a 3 s minimum leaves 1.8 s to wait; a slower one leaves nothing.
    const auto rest = std::chrono::duration_cast<Clock::Duration>(minimumDuration - (clock_.now() - start));
    if (rest > Clock::Duration::zero())
        clock_.sleepFor(rest, stop);
    return status;
}

} // namespace halvex
