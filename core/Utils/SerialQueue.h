#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>

namespace quarn {

// Runs tasks one at a time, in the order they were queued, on one background
// thread named after `label`. Destroying the queue runs what is still queued,
// then ends the thread.
class SerialQueue {
public:
    explicit SerialQueue(std::string_view label = {});
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // Queues `task`; once the queue is closed, the task is dropped.
    void async(std::function<void()> task);

    // Blocks until every task queued so far has run.
    void waitUntilIdle();

    // Runs what is queued, then drops every later task.
    void close();

private:
    void run(std::stop_token stopToken);

    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<std::function<void()>> tasks_;
    bool running_ = false;
    bool closed_ = false;
    std::jthread worker_; // last, so it starts after and stops before the rest
};

} // namespace quarn
