/*
 * Exercises the executor through the mainThread functions with a running event loop: work handed
 * over by another thread keeps its order and runs on the application's thread, and an exception
 * thrown there reaches the waiting caller. The fixture installs the executor before each test and
 * clears it afterwards, because that setting is global.
 */
#include "core/Qt/QtMainThreadExecutor.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace quarn {
namespace {

class QtMainThreadExecutorTest : public ::testing::Test {
protected:
    void SetUp() override { QtMainThreadExecutor::install(); }
    void TearDown() override { mainThread::setExecutor(nullptr); }
};

TEST_F(QtMainThreadExecutorTest, WorkerWorkRunsInOrderOnTheApplicationThreadThroughTheEventLoop)
{
    std::vector<int> order;
    std::vector<bool> onMainThread;
    std::atomic<bool> workerDone = false;
    std::thread worker([&] {
        mainThread::async([&] {
            order.push_back(1);
            onMainThread.push_back(QThread::currentThread() == qApp->thread());
        });
        mainThread::sync([&] {
            order.push_back(2);
            onMainThread.push_back(QThread::currentThread() == qApp->thread());
        });
        EXPECT_THROW(mainThread::sync([] { throw std::runtime_error("from the main thread"); }), std::runtime_error);
        workerDone = true;
    });
    EXPECT_TRUE(order.empty()) << "nothing runs before the event loop does";
    // Events must be processed before the join: the worker's sync calls wait for this thread, so
    // joining first would leave both waiting for each other.
    while (!workerDone)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    worker.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(onMainThread, (std::vector<bool>{true, true}));
}

TEST_F(QtMainThreadExecutorTest, SyncOnTheMainThreadRunsAtOnce)
{
    bool ran = false;
    mainThread::sync([&] { ran = true; });
    EXPECT_TRUE(ran);
}

} // namespace
} // namespace quarn
