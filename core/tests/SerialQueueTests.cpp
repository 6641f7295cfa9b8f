#include "core/Utils/SerialQueue.h"
#include "testing/FileContent.h"
#include "testing/Threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using quarn::SerialQueue;

TEST(SerialQueue, RunsTasksOneAtATimeInQueueOrderOffTheCallingThread)
{
    SerialQueue queue("test.serial");
    std::vector<int> order;
    std::thread::id worker;
    for (int i = 0; i < 100; ++i)
        queue.async([&, i] {
            order.push_back(i);
            worker = std::this_thread::get_id();
        });
    queue.waitUntilIdle();

    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_NE(worker, std::this_thread::get_id());
}

// A closed queue's thread ends: the logger's queue, closed as the program
// exits and never destroyed, must not be a thread that the exit waits for.
TEST(SerialQueue, CloseRunsWhatIsQueuedDropsLaterTasksAndEndsTheThread)
{
    const std::size_t threadsBefore = quarn::testing::threadCountOfThisProcess();
    SerialQueue queue;
    int ran = 0;
    queue.async([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ++ran;
    });
    queue.async([&] { ++ran; });
    queue.close();
    EXPECT_EQ(ran, 2);

    queue.async([&] { ++ran; });
    queue.waitUntilIdle();
    EXPECT_EQ(ran, 2);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (quarn::testing::threadCountOfThisProcess() > threadsBefore && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_LE(quarn::testing::threadCountOfThisProcess(), threadsBefore) << "the closed queue's thread still runs";
}

TEST(SerialQueue, DestroyingTheQueueRunsWhatIsStillQueued)
{
    int ran = 0;
    {
        SerialQueue queue;
        for (int i = 0; i < 50; ++i)
            queue.async([&] { ++ran; });
    }
    EXPECT_EQ(ran, 50);
}

// A queue that goes with its tasks still to run returns at once; they run on
// its thread, in order, and the program waits for them only as it ends.
TEST(SerialQueue, AQueueLeftToFinishInTheBackgroundNeverHoldsUpItsOwner)
{
    std::promise<void> released;
    std::shared_future<void> release = released.get_future().share();
    auto ran = std::make_shared<std::atomic<int>>(0);
    {
        SerialQueue queue("test.lingering", SerialQueue::Ending::runInBackground);
        queue.async([release, ran] {
            release.wait();
            ++*ran;
        });
        queue.async([ran] { *ran = *ran * 10; });
    }
    EXPECT_EQ(ran->load(), 0) << "the queue's owner waited for its tasks";
    released.set_value();
    SerialQueue::finishLingeringQueues();
    EXPECT_EQ(ran->load(), 10);
}

// A queue holds no thread until it is given a task: the first one starts the
// queue's thread, named after its label, and runs there, whatever the queue's ending.
TEST(SerialQueue, AQueueStartsItsThreadWithItsFirstTask)
{
    for (const auto ending : {SerialQueue::Ending::runBeforeGoing, SerialQueue::Ending::runInBackground}) {
        SCOPED_TRACE(ending == SerialQueue::Ending::runBeforeGoing ? "run before going" : "run in background");
        const std::size_t threadsBefore = quarn::testing::threadCountOfThisProcess();
        std::vector<std::unique_ptr<SerialQueue>> queues;
        for (int index = 0; index < 50; ++index)
            queues.push_back(std::make_unique<SerialQueue>("test.idle", ending));
        EXPECT_LE(quarn::testing::threadCountOfThisProcess(), threadsBefore) << "idle queues hold threads";

        std::string threadName;
        queues.front()->async([&] { threadName = quarn::testing::contentOf("/proc/thread-self/comm"); });
        queues.front()->waitUntilIdle();
        EXPECT_EQ(threadName, "test.idle\n");
        queues.clear();
        SerialQueue::finishLingeringQueues();
    }
}
