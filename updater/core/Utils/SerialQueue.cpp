/*
 * Feeds one worker thread from a deque: callers append under the mutex and wake the worker, which
 * takes the oldest task.
 */
#include "updater/core/Utils/SerialQueue.h"

namespace quarn::updater {

SerialQueue::SerialQueue()
    : worker_([this](std::stop_token stopToken) { run(stopToken); })
{
}

SerialQueue::~SerialQueue()
{
    worker_.request_stop();
    worker_.join();
}

void SerialQueue::async(std::function<void()> task)
{
    {
        const std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wakeUp_.notify_one();
}

void SerialQueue::run(std::stop_token stopToken)
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            // A stop request ends the wait too, but queued tasks still run first.
            wakeUp_.wait(lock, stopToken, [this] { return !tasks_.empty(); });
            if (tasks_.empty())
                return; // stop requested and nothing left to run
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // Runs unlocked, so a task may itself call async.
        task();
    }
}

} // namespace quarn::updater
