#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace quarn {

// Runs tasks one at a time, in the order they were queued, on one background
// thread named after `label`. The thread starts with the first task, so a queue
// that is never given one holds none.
class SerialQueue {
public:
    // What becomes of the tasks still queued when the queue goes.
    enum class Ending {
        // The destructor runs them, then ends the thread: tasks may use what owns the queue.
        runBeforeGoing,
        // The destructor returns at once and they run on the queue's thread; the
        // program waits for them only as it ends (finishLingeringQueues). Tasks
        // must hold everything they use.
        runInBackground,
    };

    explicit SerialQueue(std::string_view label = {}, Ending ending = Ending::runBeforeGoing);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // Queues `task`; once the queue is closed, the task is dropped.
    void async(std::function<void()> task);

    // Blocks until every task queued so far has run.
    void waitUntilIdle();

    // Runs what is queued, then drops every later task; the thread then ends,
    // so a queue that is never destroyed (the logger's) holds none at exit.
    void close();

    // Blocks until every queue made with Ending::runInBackground has run its
    // tasks (and, once gone, ended its thread). Runs by itself when the
    // program exits (after main returns), and before the logger stops writing.
    static void finishLingeringQueues();

    struct State; // shared with the thread, which may outlive the queue

private:
    // Starts the thread, once, before the first task is queued.
    void start();
    static void run(const std::shared_ptr<State>& state, std::stop_token stopToken);

    std::shared_ptr<State> state_;
    Ending ending_;
    std::string threadName_;
    std::once_flag started_;
    std::jthread worker_;
};

} // namespace quarn
