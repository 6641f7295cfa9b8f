#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace quarn::updater {

// Runs tasks one at a time, in the order they were queued, on one background
// thread. Destroying the queue runs what is still queued, then ends the thread.
class SerialQueue {
public:
    SerialQueue();
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(std::function<void()> task);

private:
    void run(std::stop_token stopToken);

    std::mutex mutex_;
    std::condition_variable_any wakeUp_;
    std::deque<std::function<void()>> tasks_;
    std::jthread worker_; // last, so it starts after and stops before the rest
};

} // namespace quarn::updater
