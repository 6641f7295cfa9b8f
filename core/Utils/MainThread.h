#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace quarn {

// Where the core hands work that belongs on the application's main thread (a
// progress report, a published value). The core has no event loop of its own:
// the application sets an executor that posts through its loop, and tests set
// a MainThreadQueue that they drain themselves.
class MainThreadExecutor {
public:
    virtual ~MainThreadExecutor() = default;
    // Queues `work` to run on the main thread, in order; returns at once.
    virtual void post(std::function<void()> work) = 0;
    virtual bool isMainThread() const = 0;
};

namespace mainThread {

// The process's executor; an empty pointer restores the default, which runs
// every piece of work at once on the calling thread.
void setExecutor(std::shared_ptr<MainThreadExecutor> executor);
// Sets `executor` unless one is set already; whether it did.
bool setExecutorUnlessSet(std::shared_ptr<MainThreadExecutor> executor);

// Queues `work` on the main thread and returns at once.
void async(std::function<void()> work);

// Runs `work` on the main thread and waits until it has run, rethrowing what
// it threw. On the main thread itself it runs at once.
void sync(const std::function<void()>& work);

} // namespace mainThread

// A main thread for programs without an event loop, and for tests: work waits
// in a queue until the thread that made the queue runs it.
class MainThreadQueue : public MainThreadExecutor {
public:
    MainThreadQueue();

    void post(std::function<void()> work) override;
    bool isMainThread() const override;

    // Runs every piece of work queued so far, in order; how many ran.
    std::size_t runPending();
    // Waits up to `timeout` for work, then runs what is queued; whether any ran.
    bool runNext(std::chrono::milliseconds timeout);

private:
    const std::thread::id owner_;
    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<std::function<void()>> work_;
};

} // namespace quarn
