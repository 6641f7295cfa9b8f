#include "platform/SimulatedPrivilegedTask.h"

#include "platform/ChildProcess.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace quarn::platform {

SimulatedPrivilegedTask::SimulatedPrivilegedTask(AdminRightsAnswer answer)
    : answer_(answer)
{
}

SimulatedPrivilegedTask::~SimulatedPrivilegedTask()
{
    if (isRunning())
        terminate();
    if (watcher_.joinable())
        watcher_.join();
    if (outputDescriptor_ >= 0)
        close(outputDescriptor_);
}

void SimulatedPrivilegedTask::setTerminationHandler(std::function<void(int)> handler)
{
    terminationHandler_ = std::move(handler);
}

int SimulatedPrivilegedTask::launch(const std::filesystem::path& launchPath, const std::vector<std::string>& arguments)
{
    description_ = launchPath.string();
    for (const auto& argument : arguments)
        description_ += " " + argument;

    switch (answer_) {
    case AdminRightsAnswer::denied:
        return authorizationDenied;
    case AdminRightsAnswer::failing:
        return launchFailed;
    case AdminRightsAnswer::granted:
        break;
    }
    if (pid_ > 0)
        return launchFailed;

    std::vector<std::string> argv{launchPath.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto child = ChildProcess::start(argv, ChildProcess::Output::pipe, ChildProcess::Output::inherit);
    if (!child)
        return launchFailed;
    pid_ = child->pid;
    outputDescriptor_ = child->outputDescriptor;
    watcher_ = std::thread([this] { watch(); });
    return launchSucceeded;
}

void SimulatedPrivilegedTask::watch()
{
    const int status = ChildProcess::wait(pid_);
    std::function<void(int)> handler;
    {
        std::lock_guard lock(mutex_);
        exitStatus_ = status;
        handler = terminationHandler_;
    }
    exited_.notify_all();
    if (handler)
        handler(status);
}

int SimulatedPrivilegedTask::outputDescriptor() const { return outputDescriptor_; }

bool SimulatedPrivilegedTask::isRunning() const
{
    std::lock_guard lock(mutex_);
    return pid_ > 0 && !exitStatus_;
}

void SimulatedPrivilegedTask::terminate()
{
    if (isRunning())
        kill(pid_, SIGTERM);
}

int SimulatedPrivilegedTask::waitUntilExit()
{
    std::unique_lock lock(mutex_);
    if (pid_ <= 0)
        return -1;
    exited_.wait(lock, [this] { return exitStatus_.has_value(); });
    return *exitStatus_;
}

std::optional<int> SimulatedPrivilegedTask::exitStatus() const
{
    std::lock_guard lock(mutex_);
    return exitStatus_;
}

std::string SimulatedPrivilegedTask::description() const { return description_; }

} // namespace quarn::platform
