/*
 * Forwards the helper's privileged task to the one the platform makes. launch() must come first,
 * since it creates the object that the other calls use. Until it has, reading delivers nothing,
 * waiting gives -1 and terminate() does nothing.
 */
#include "image-restore/Platform/PlatformPrivilegedTask.h"

#include "image-restore/Platform/SystemLog.h"
#include "platform/ChildProcess.h"

#include <exception>

namespace halvex {

using quarn::platform::ChildProcess;

PlatformPrivilegedTask::PlatformPrivilegedTask(const quarn::platform::MacPlatform& platform) : platform_(platform) {}

int PlatformPrivilegedTask::launch()
{
    try {
        task_ = platform_.makePrivilegedTask();
    } catch (const std::exception& error) {
        // No Mac to ask (its description cannot be read): nothing is started.
        systemLog(std::string("An error occurred: ") + error.what());
        return quarn::platform::PrivilegedTask::launchFailed;
    }
    if (!task_)
        return quarn::platform::PrivilegedTask::launchFailed;
    // Path and arguments are passed on just here, so both must be set before launch().
    return task_->launch(launchPath(), arguments());
}

void PlatformPrivilegedTask::readOutput(const std::function<void(std::string_view)>& onChunk)
{
    // A negative descriptor means there is no output to read.
    if (task_ && task_->outputDescriptor() >= 0)
        ChildProcess::readChunks(task_->outputDescriptor(), onChunk);
}

int PlatformPrivilegedTask::waitUntilExit() { return task_ ? task_->waitUntilExit() : -1; }

bool PlatformPrivilegedTask::isRunning() const { return task_ && task_->isRunning(); }

void PlatformPrivilegedTask::terminate()
{
    if (task_)
        task_->terminate();
}

} // namespace halvex
