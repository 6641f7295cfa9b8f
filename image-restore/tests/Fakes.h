/*
 * Stands in for the clock, the tool runner and the privileged task, so that a test can script what
 * they answer and read back what was asked of them. A FakePrivilegedTask goes through launch(),
 * readOutput() and waitUntilExit() in that order, while terminate() may come from another thread;
 * its mutex and condition variable serve that. What it was told is written to a Record the test
 * owns.
 */
#pragma once

#include "image-restore/Platform/Clock.h"
#include "image-restore/Platform/PrivilegedTask.h"
#include "image-restore/Platform/TaskRunner.h"
#include "platform/PrivilegedTask.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace halvex::testing {

// A clock that only moves when told to: each sleep is recorded and passes at
// once, and a tool may be made to "take" time through advance().
class FakeClock final : public Clock {
public:
    TimePoint now() const override
    {
        std::lock_guard lock(mutex_);
        return now_;
    }
    bool sleepFor(Duration duration, std::stop_token stop) override
    {
        std::lock_guard lock(mutex_);
        sleeps_.push_back(duration);
        now_ += duration;
        // A stop already requested gives false, but the sleep is still recorded and the time still
        // moves.
        return !stop.stop_requested();
    }
    void advance(Duration duration)
    {
        std::lock_guard lock(mutex_);
        now_ += duration;
    }
    std::vector<Duration> sleeps() const
    {
        std::lock_guard lock(mutex_);
        return sleeps_;
    }

private:
    mutable std::mutex mutex_;
    TimePoint now_{};
    std::vector<Duration> sleeps_;
};

struct RecordedTask {
    std::string launchPath;
    std::vector<std::string> arguments;
    TaskRunner::Seconds minimumDuration;
};

// A tool runner that answers each call with the next scripted status.
class FakeTaskRunner final : public TaskRunner {
public:
    explicit FakeTaskRunner(std::vector<int> statuses = {}) : statuses_(std::move(statuses)) {}

    using TaskRunner::runTask;
    int runTask(const std::string& launchPath, const std::vector<std::string>& arguments, Seconds minimumDuration,
                std::stop_token) override
    {
        calls.push_back({launchPath, arguments, minimumDuration});
        // The call is recorded first, so its index is the size minus one: with statuses {0, 5} the
        // second call returns 5, and a third, past the script, returns 0.
        return calls.size() <= statuses_.size() ? statuses_[calls.size() - 1] : 0;
    }

    std::vector<RecordedTask> calls;

private:
    std::vector<int> statuses_;
};

// A privileged task with scripted output and status. With holdOpen it keeps
// running after its output until terminate() is called, as a slow copy would.
struct FakeTaskScript {
    int launchStatus = quarn::platform::PrivilegedTask::launchSucceeded;
    std::vector<std::string> chunks{};
    int exitStatus = 0;
    bool holdOpen = false;
};

class FakePrivilegedTask final : public PrivilegedTask {
public:
    struct Record {
        std::string launchPath;
        std::vector<std::string> arguments;
        bool launched = false;
        bool terminated = false;
    };

    FakePrivilegedTask(FakeTaskScript script, Record& record) : script_(std::move(script)), record_(record) {}

    int launch() override
    {
        record_.launchPath = launchPath();
        record_.arguments = arguments();
        // Set for a failed launch too; only running_ depends on the scripted launch status.
        record_.launched = true;
        std::lock_guard lock(mutex_);
        running_ = script_.launchStatus == quarn::platform::PrivilegedTask::launchSucceeded;
        return script_.launchStatus;
    }
    void readOutput(const std::function<void(std::string_view)>& onChunk) override
    {
        // Chunks are passed on without the lock held, so onChunk may call terminate() or
        // isRunning() without a deadlock.
        for (const std::string& chunk : script_.chunks)
            onChunk(chunk);
        std::unique_lock lock(mutex_);
        // The condition is tested before waiting, so a terminate() that came during the chunks is
        // not missed.
        changed_.wait(lock, [this] { return !script_.holdOpen || terminated_; });
    }
    int waitUntilExit() override
    {
        std::lock_guard lock(mutex_);
        running_ = false;
        // 143 is 128 + 15, the shell's status for a process ended by SIGTERM; it replaces the
        // scripted exit status.
        return terminated_ ? 143 : script_.exitStatus;
    }
    bool isRunning() const override
    {
        std::lock_guard lock(mutex_);
        return running_;
    }
    void terminate() override
    {
        std::lock_guard lock(mutex_);
        terminated_ = true;
        record_.terminated = true;
        changed_.notify_all();
    }

private:
    FakeTaskScript script_;
    // Held by reference, so the Record must outlive the task.
    Record& record_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool running_ = false;
    bool terminated_ = false;
};

} // namespace halvex::testing
