/*
 * Checks where work handed to the main thread runs: at once on the caller without an executor, or
 * on the thread that drains the queue. The executor is shared state, so each test sets the one it
 * needs.
 */
#include "core/Utils/MainThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace quarn {
namespace {

TEST(MainThreadTest, WithoutAnExecutorWorkRunsAtOnceOnTheCaller)
{
    mainThread::setExecutor(nullptr);
    std::thread::id ranOn;
    // Joining before the checks makes ranOn safe to read and shows that the work was not left
    // pending.
    std::thread([&] { mainThread::async([&] { ranOn = std::this_thread::get_id(); }); }).join();
    EXPECT_NE(ranOn, std::thread::id());
    EXPECT_NE(ranOn, std::this_thread::get_id());
}

TEST(MainThreadTest, AQueueRunsPostedWorkOnlyWhenDrainedAndSyncWaitsForIt)
{
    const auto queue = std::make_shared<MainThreadQueue>();
    mainThread::setExecutor(queue);
    std::vector<std::string> ran;
    std::atomic<bool> workerDone = false;
    std::thread worker([&] {
        mainThread::async([&] { ran.push_back("async"); });
        mainThread::sync([&] { ran.push_back("sync"); });
        try {
            mainThread::sync([] { throw std::runtime_error("failed on the main thread"); });
        } catch (const std::runtime_error& error) {
            ran.push_back(error.what());
        }
        workerDone = true;
    });
    // This thread plays the main thread; the worker's sync calls would never return unless it kept
    // draining.
    while (!workerDone)
        queue->runNext(std::chrono::milliseconds(20));
    worker.join();
    EXPECT_EQ(ran, (std::vector<std::string>{"async", "sync", "failed on the main thread"}));

    bool direct = false;
    mainThread::sync([&] { direct = true; }); // on the queue's own thread: at once
    EXPECT_TRUE(direct);
    // Drops the queue so that later tests do not inherit it.
    mainThread::setExecutor(nullptr);
}

} // namespace
} // namespace quarn
