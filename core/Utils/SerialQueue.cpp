#include "core/Utils/SerialQueue.h"

#include <pthread.h>
#include <string>

namespace quarn {

SerialQueue::SerialQueue(std::string_view label)
    : worker_([this](std::stop_token stopToken) { run(stopToken); })
{
    if (!label.empty()) {
        constexpr std::size_t longestThreadName = 15;
        const std::string name(label.substr(0, longestThreadName));
        pthread_setname_np(worker_.native_handle(), name.c_str());
    }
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
        if (closed_)
            return;
        tasks_.push_back(std::move(task));
    }
    changed_.notify_all();
}

void SerialQueue::waitUntilIdle()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return tasks_.empty() && !running_; });
}

void SerialQueue::close()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return tasks_.empty() && !running_; });
    closed_ = true;
}

void SerialQueue::run(std::stop_token stopToken)
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, stopToken, [this] { return !tasks_.empty(); });
            if (tasks_.empty())
                return; // stop requested and nothing left to run
            task = std::move(tasks_.front());
            tasks_.pop_front();
            running_ = true;
        }
        task();
        {
            const std::lock_guard lock(mutex_);
            running_ = false;
        }
        changed_.notify_all();
    }
}

} // namespace quarn
