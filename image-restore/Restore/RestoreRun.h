#pragma once

#include "image-restore/Platform/Clock.h"
#include "image-restore/Platform/PrivilegedTask.h"
#include "image-restore/Platform/TaskRunner.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

namespace halvex {

// What the progress window shows of a restore. Called on the thread that runs
// the restore; the window moves each call to its own thread.
class RestoreProgress {
public:
    virtual ~RestoreProgress() = default;
    virtual void setInitialIndeterminateWithString(const std::string& text) = 0;
    virtual void setInitialDeterminateWithString(const std::string& text) = 0;
    virtual void onPercentageChanged(std::int64_t percentage) = 0;
};

// The outside world of a restore: where the tools are and how they run.
struct RestoreEnvironment {
    TaskRunner& taskRunner;
    PrivilegedTaskFactory makePrivilegedTask;
    Clock& clock;
    std::string diskutilPath = "/usr/sbin/diskutil";
    std::string shellPath = "/bin/sh";
    std::string copyToolPath;
};

struct RestoreRequest {
    std::optional<std::string> source;
    std::optional<std::string> destination;
    std::optional<std::string> bytes;
};

// Unmounts what needs it, then copies the source onto the destination with the
// copy tool under administrator rights. run() blocks for the whole restore and
// is meant for a worker thread; requestQuit() may come from any other thread.
class RestoreRun {
public:
    RestoreRun(RestoreEnvironment environment, RestoreProgress& progress);

    // The helper's exit status, or nothing when the helper is to stay open
    // (source or destination not given) or was told to quit before the copy.
    std::optional<int> run(const RestoreRequest& request);

    // Stops whatever has not started yet. A copy that runs is terminated and
    // run() returns 251 once it has ended; returns whether one was running.
    bool requestQuit();

private:
    // media: "Destination" or "Source", as the label names it.
    bool unmount(const std::string& device, const std::string& media);
    std::optional<int> runPrivilegedTask(const std::string& commandLine);

    RestoreEnvironment environment_;
    RestoreProgress& progress_;
    std::stop_source stop_;
    std::mutex mutex_;
    PrivilegedTask* runningTask_ = nullptr;
    bool quitWhileCopying_ = false;
};

} // namespace halvex
