#include "core/Utils/SerialQueue.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace quarn {

struct SerialQueue::State {
    std::mutex mutex;
    std::condition_variable_any changed;
    std::deque<std::function<void()>> tasks;
    bool running = false;
    bool closed = false;
    bool ended = false; // the thread has run its last task
};

namespace {

// The threads of queues that went with their tasks still to run. Made with the
// first such queue and never destroyed, so a queue that goes while the process
// ends still finds it; the threads are joined as the program exits.
class LingeringThreads {
public:
    static LingeringThreads& instance()
    {
        static LingeringThreads* const threads = [] {
            auto* created = new LingeringThreads;
            made.store(created);
            std::atexit([] { SerialQueue::finishLingeringQueues(); });
            return created;
        }();
        return *threads;
    }

    // The registry, or none when no queue could have lingered.
    static LingeringThreads* ifMade() { return made.load(); }

    // Knows a queue from its start: one whose owner outlives the end of main
    // (held by its own tasks, or by a static) is waited for too.
    void track(std::weak_ptr<SerialQueue::State> state)
    {
        const std::lock_guard lock(mutex_);
        std::erase_if(tracked_, [](const auto& queue) { return queue.expired(); });
        tracked_.push_back(std::move(state));
    }

    // Takes the thread of a queue that has gone; joins those that have ended meanwhile.
    void adopt(std::jthread thread, std::function<bool()> ended)
    {
        std::vector<Lingering> done;
        {
            const std::lock_guard lock(mutex_);
            const auto running = std::stable_partition(lingering_.begin(), lingering_.end(),
                                                       [](const Lingering& entry) { return !entry.ended(); });
            std::move(running, lingering_.end(), std::back_inserter(done));
            lingering_.erase(running, lingering_.end());
            lingering_.push_back({std::move(thread), std::move(ended)});
        }
        // `done` joins, outside the lock, threads that have returned from their last task.
    }

    // Until every queue known is idle and every thread of a gone one has ended:
    // a task may queue work on another queue, or let one go, meanwhile.
    void joinAll()
    {
        for (;;) {
            std::vector<Lingering> gone;
            std::vector<std::shared_ptr<SerialQueue::State>> live;
            {
                const std::lock_guard lock(mutex_);
                gone.swap(lingering_);
                for (const auto& queue : tracked_)
                    if (auto state = queue.lock())
                        live.push_back(std::move(state));
            }
            bool waited = !gone.empty();
            gone.clear(); // joins each
            for (const auto& state : live) {
                std::unique_lock lock(state->mutex);
                if (state->tasks.empty() && !state->running)
                    continue;
                waited = true;
                state->changed.wait(lock, [&] { return (state->tasks.empty() && !state->running) || state->ended; });
            }
            if (!waited)
                return;
        }
    }

private:
    struct Lingering {
        std::jthread thread;
        std::function<bool()> ended;
    };

    static inline std::atomic<LingeringThreads*> made = nullptr;
    std::mutex mutex_;
    std::vector<Lingering> lingering_;
    std::vector<std::weak_ptr<SerialQueue::State>> tracked_;
};

} // namespace

SerialQueue::SerialQueue(std::string_view label, Ending ending)
    : state_(std::make_shared<State>()),
      ending_(ending),
      threadName_(label.substr(0, 15)) // the longest name a thread takes
{
}

SerialQueue::~SerialQueue()
{
    if (!worker_.joinable())
        return; // never given a task
    worker_.request_stop();
    if (ending_ == Ending::runBeforeGoing) {
        worker_.join();
        return;
    }
    LingeringThreads::instance().adopt(std::move(worker_), [state = state_] {
        const std::lock_guard lock(state->mutex);
        return state->ended;
    });
}

void SerialQueue::start()
{
    std::call_once(started_, [this] {
        if (ending_ == Ending::runInBackground)
            LingeringThreads::instance().track(state_); // made before this queue can go, so it outlives it
        worker_ = std::jthread([state = state_](std::stop_token stopToken) { run(state, stopToken); });
        if (!threadName_.empty())
            pthread_setname_np(worker_.native_handle(), threadName_.c_str());
    });
}

void SerialQueue::async(std::function<void()> task)
{
    start();
    {
        const std::lock_guard lock(state_->mutex);
        if (state_->closed)
            return;
        state_->tasks.push_back(std::move(task));
    }
    state_->changed.notify_all();
}

void SerialQueue::waitUntilIdle()
{
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [this] { return state_->tasks.empty() && !state_->running; });
}

void SerialQueue::close()
{
    {
        std::unique_lock lock(state_->mutex);
        state_->changed.wait(lock, [this] { return state_->tasks.empty() && !state_->running; });
        state_->closed = true;
    }
    state_->changed.notify_all(); // the thread has nothing more to run, and ends
}

void SerialQueue::finishLingeringQueues()
{
    if (auto* threads = LingeringThreads::ifMade())
        threads->joinAll();
}

void SerialQueue::run(const std::shared_ptr<State>& state, std::stop_token stopToken)
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(state->mutex);
            state->changed.wait(lock, stopToken, [&] { return !state->tasks.empty() || state->closed; });
            if (state->tasks.empty()) {
                state->ended = true; // stopped or closed, and nothing left to run
                return;
            }
            task = std::move(state->tasks.front());
            state->tasks.pop_front();
            state->running = true;
        }
        task();
        task = nullptr; // what it held goes here, off the thread that queued it
        {
            const std::lock_guard lock(state->mutex);
            state->running = false;
        }
        state->changed.notify_all();
    }
}

} // namespace quarn
