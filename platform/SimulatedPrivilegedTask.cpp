/*
 * Starts a child process in place of a privileged one and keeps track of its end. launch() records
 * the pid and output descriptor, then starts one thread that runs watch(), which waits for the
 * child, stores its exit status, wakes waitUntilExit() and calls the termination handler. mutex_
 * ties signalling, reaping and the status together.
 */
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
    // The signal comes first so that the join has an end to wait for; after the join, watch() no
    // longer touches the members.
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
    // Set before the answer is looked at, so description() also names a task that was denied or
    // failed.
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
    // pid_ keeps its value after the child has ended, so one object starts at most one program.
    if (pid_ > 0)
        return launchFailed;

    std::vector<std::string> argv{launchPath.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // Its own process group: terminate() reaches the shell and the copy it runs alike.
    auto child = ChildProcess::start(argv, ChildProcess::Output::pipe, ChildProcess::Output::inherit,
                                     ChildProcess::Group::ownGroup);
    if (!child)
        return launchFailed;
    {
        std::lock_guard lock(mutex_);
        pid_ = child->pid;
        outputDescriptor_ = child->outputDescriptor;
    }
    watcher_ = std::thread([this] { watch(); });
    return launchSucceeded;
}

void SimulatedPrivilegedTask::watch()
{
    // Reaping happens under the lock that terminate() holds while it signals,
    // so a signal never goes to a pid that may already belong to another process.
    ChildProcess::waitUntilEnded(pid_);
    std::function<void(int)> handler;
    int status = -1;
    {
        std::lock_guard lock(mutex_);
        status = ChildProcess::wait(pid_);
        exitStatus_ = status;
        // Copied here and called after the lock is released, so the handler can call isRunning()
        // or exitStatus() without deadlocking on mutex_.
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
    std::lock_guard lock(mutex_);
    if (pid_ > 0 && !exitStatus_)
        kill(-pid_, SIGTERM);
}

int SimulatedPrivilegedTask::waitUntilExit()
{
    std::unique_lock lock(mutex_);
    // Without a started child nothing would ever set exitStatus_, and the wait below would not
    // end.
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
