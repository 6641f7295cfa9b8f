/*
 * Carries a restore from unmounting through a short pause to the privileged copy, reporting
 * progress on the way. The worker thread runs these steps, while a quit may arrive from another
 * thread. The stop source ends the waits and prevents a copy from starting; once a copy runs, it
 * has to be terminated through runningTask_. The mutex guards that pointer and quitWhileCopying_.
 * A requested stop cannot be taken back, so the object starts no copy after a quit.
 */
#include "image-restore/Restore/RestoreRun.h"

#include "image-restore/Restore/CopyCommand.h"
#include "image-restore/Restore/ExitStatus.h"
#include "image-restore/Restore/PercentageReader.h"
#include "image-restore/Platform/SystemLog.h"

#include <cctype>
#include <chrono>

namespace halvex {

namespace {

using namespace std::chrono_literals;

constexpr TaskRunner::Seconds minimumUnmountDuration = 3.0s;
constexpr Clock::Duration delayBeforeCopy = 1s;

// Decides whether a path is unmounted first: "/dev/disk2" is, a plain image file such as
// "/tmp/a.img" is not.
bool isDevice(const std::string& path) { return path.find("/dev/") != std::string::npos; }

} // namespace

RestoreRun::RestoreRun(RestoreEnvironment environment, RestoreProgress& progress)
    : environment_(std::move(environment)), progress_(progress)
{
}

std::optional<int> RestoreRun::run(const RestoreRequest& request)
{
    if (!request.source || request.source->empty() || !request.destination || request.destination->empty()) {
        systemLog("Error: Source or destination file/device not specified.");
        return std::nullopt;
    }
    const std::string& source = *request.source;
    const std::string& destination = *request.destination;

    // The destination always goes first: it is the disk about to be written.
    if (isDevice(destination) && !unmount(destination, "Destination"))
        return toInt(ExitStatus::destinationUnmountFailed);
    if (isDevice(source) && !unmount(source, "Source"))
        return toInt(ExitStatus::sourceUnmountFailed);

    const std::string commandLine = makeCopyCommandLine(environment_.copyToolPath, source, destination,
                                                        makeDc3ddExtraConditionsFromBytes(request.bytes));
    progress_.setInitialDeterminateWithString("Writing Image from \"Source\" (" + source + ") to \"Destination\" ("
                                              + destination + ")");
    // A quit during the pause ends the run with no exit status, before the user is asked for any
    // rights.
    if (!environment_.clock.sleepFor(delayBeforeCopy, stop_.get_token()))
        return std::nullopt;
    return runPrivilegedTask(commandLine);
}

bool RestoreRun::unmount(const std::string& device, const std::string& media)
{
    progress_.setInitialIndeterminateWithString("Unmounting all volumes on \"" + media + "\" media (" + device + ")");
    // The stop token shortens the wait after the tool has ended, not the tool's own run.
    const int status = environment_.taskRunner.runTask(environment_.diskutilPath, {"umountDisk", device},
                                                       minimumUnmountDuration, stop_.get_token());
    if (status == 0)
        return true;
    std::string role = media;
    // The label's "Destination" becomes "destination" in the middle of the log sentence.
    role[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(role[0])));
    systemLog("Unmounting volumes on " + role + " media returned failure, exit status: " + std::to_string(status));
    return false;
}

std::optional<int> RestoreRun::runPrivilegedTask(const std::string& commandLine)
{
    std::unique_ptr<PrivilegedTask> task;
    {
        std::lock_guard lock(mutex_);
        if (stop_.stop_requested())
            return std::nullopt;
        task = environment_.makePrivilegedTask();
    }
    task->setLaunchPath(environment_.shellPath);
    task->setArguments({"-c", commandLine});

    // Launched without the lock, because it can block while the user answers; requestQuit() would
    // otherwise hang on the mutex for as long.
    if (task->launch() != 0) {
        systemLog("Authorization for PrivilegedTask not successfully obtained, terminating..");
        return toInt(ExitStatus::privilegedTaskNotStarted);
    }
    {
        // Publishing the task and checking for a stop under one lock leaves no gap: a quit either
        // finds runningTask_ set or is noticed here.
        std::lock_guard lock(mutex_);
        runningTask_ = task.get();
        // A quit that came while the user was asked for credentials.
        if (stop_.stop_requested()) {
            task->terminate();
            quitWhileCopying_ = true;
            systemLog("Application quit whilst primary task is running");
        }
    }

    PercentageReader percentages;
    std::optional<std::int64_t> lastPercentage;
    task->readOutput([&](std::string_view chunk) {
        const std::optional<std::int64_t> percentage = percentages.feed(chunk);
        // Several chunks may repeat a value; the window and the log hear just of changes.
        if (!percentage || percentage == lastPercentage)
            return;
        lastPercentage = percentage;
        systemLog("Percentage: " + std::to_string(*percentage));
        progress_.onPercentageChanged(*percentage);
    });
    // The output has ended by now, so the tool cannot be stuck on a full pipe while this waits.
    const int status = task->waitUntilExit();

    std::lock_guard lock(mutex_);
    // Cleared under the lock before the task is destroyed on return, so requestQuit() never
    // reaches a dead object.
    runningTask_ = nullptr;
    // A quit takes precedence over whatever status the terminated command left.
    if (quitWhileCopying_)
        return toInt(ExitStatus::quitWhileCopying);
    systemLog("Terminating task: " + task->description());
    systemLog("Termination status: " + std::to_string(status));
    return status;
}

bool RestoreRun::requestQuit()
{
    std::lock_guard lock(mutex_);
    stop_.request_stop();
    // Also false while launch() is still busy; runPrivilegedTask() then terminates the task itself
    // once it has started.
    if (runningTask_ == nullptr || !runningTask_->isRunning())
        return false;
    runningTask_->terminate();
    quitWhileCopying_ = true;
    systemLog("Application quit whilst primary task is running");
    return true;
}

} // namespace halvex
