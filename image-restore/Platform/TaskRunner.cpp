#include "image-restore/Platform/TaskRunner.h"

#include "image-restore/Platform/ChildProcess.h"
#include "image-restore/Platform/SystemLog.h"

#include <system_error>

namespace halvex {

int ProcessTaskRunner::runTask(const std::string& launchPath, const std::vector<std::string>& arguments,
                               Seconds minimumDuration, std::stop_token stop)
{
    const Clock::TimePoint start = clock_.now();
    int status = -1;
    try {
        ChildProcess tool(launchPath, arguments);
        std::string output;
        tool.readOutput([&output](std::string_view chunk) { output.append(chunk); });
        status = tool.waitUntilExit();
        systemLog("Command output:\n" + output);
    } catch (const std::system_error& error) {
        systemLog(std::string("An error occurred: ") + error.what());
        return -1;
    }
    const auto rest = std::chrono::duration_cast<Clock::Duration>(minimumDuration - (clock_.now() - start));
    if (rest > Clock::Duration::zero())
        clock_.sleepFor(rest, stop);
    return status;
}

} // namespace halvex
