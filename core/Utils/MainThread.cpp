/*
 * Hands work to the executor in a process-wide slot, or runs it on the calling thread when the
 * slot is empty. async and sync copy the slot's pointer under its mutex and call the executor
 * after releasing it. MainThreadQueue is one such executor: post appends to a locked deque, which
 * runPending and runNext empty.
 */
#include "core/Utils/MainThread.h"

#include <exception>
#include <future>
#include <utility>

namespace quarn {
namespace {

// Never destroyed: work that outlives its owner (a table's bookmark changes)
// still hands its results over while the process ends.
struct ExecutorSlot {
    std::mutex mutex;
    std::shared_ptr<MainThreadExecutor> executor;
};

ExecutorSlot& slot()
{
    static ExecutorSlot* const executorSlot = new ExecutorSlot;
    return *executorSlot;
}

// Returns a copy, so the executor stays alive for the caller even if another thread replaces it
// meanwhile.
std::shared_ptr<MainThreadExecutor> executor()
{
    const std::lock_guard lock(slot().mutex);
    return slot().executor;
}

} // namespace

namespace mainThread {

void setExecutor(std::shared_ptr<MainThreadExecutor> executor)
{
    const std::lock_guard lock(slot().mutex);
    slot().executor = std::move(executor);
}

bool setExecutorUnlessSet(std::shared_ptr<MainThreadExecutor> executor)
{
    const std::lock_guard lock(slot().mutex);
    if (slot().executor)
        return false;
    slot().executor = std::move(executor);
    return true;
}

void async(std::function<void()> work)
{
    if (const auto target = executor())
        target->post(std::move(work));
    else
        work();
}

void sync(const std::function<void()>& work)
{
    const auto target = executor();
    // Posting from the main thread and then waiting would block the very thread that has to run
    // the work.
    if (!target || target->isMainThread()) {
        work();
        return;
    }
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    // The reference to work stays valid because sync blocks until the promise is set; the shared
    // promise survives sync returning while set_value is still finishing.
    target->post([&work, done] {
        try {
            work();
            done->set_value();
        } catch (...) {
            done->set_exception(std::current_exception());
        }
    });
    finished.get();
}

} // namespace mainThread

MainThreadQueue::MainThreadQueue() : owner_(std::this_thread::get_id()) {}

void MainThreadQueue::post(std::function<void()> work)
{
    {
        const std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
    }
    queued_.notify_all();
}

bool MainThreadQueue::isMainThread() const
{
    return std::this_thread::get_id() == owner_;
}

std::size_t MainThreadQueue::runPending()
{
    std::deque<std::function<void()>> ready;
    {
        const std::lock_guard lock(mutex_);
        // Taking the whole queue lets work run without the lock, so it may post more; that waits
        // for the next call.
        ready.swap(work_);
    }
    for (auto& work : ready)
        work();
    return ready.size();
}

bool MainThreadQueue::runNext(std::chrono::milliseconds timeout)
{
    {
        std::unique_lock lock(mutex_);
        queued_.wait_for(lock, timeout, [this] { return !work_.empty(); });
    }
    return runPending() > 0;
}

} // namespace quarn
