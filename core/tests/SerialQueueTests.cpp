#include "core/Utils/SerialQueue.h"

#include <gtest/gtest.h>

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

TEST(SerialQueue, CloseRunsWhatIsQueuedAndDropsLaterTasks)
{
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
