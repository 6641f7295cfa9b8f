#include "updater/core/Utils/InstanceLock.h"

#include "platform/ChildProcess.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <thread>

namespace quarn::updater {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class InstanceLockTest : public ::testing::Test {
protected:
    quarn::testing::TemporaryDirectory folder;
    fs::path file = folder.path() / "updater.lock";
};

TEST_F(InstanceLockTest, OneHolderAtATimeEvenWithinOneProcessUntilItGoes)
{
    std::optional<InstanceLock> first = InstanceLock::tryTake(file);
    ASSERT_TRUE(first);
    EXPECT_FALSE(InstanceLock::tryTake(file)) << "a second open of the file shares the lock";
    first.reset();
    EXPECT_TRUE(InstanceLock::tryTake(file));
}

TEST_F(InstanceLockTest, AFolderThatCannotHoldTheFileIsAnError)
{
    EXPECT_THROW(InstanceLock::tryTake(folder.path() / "missing" / "updater.lock"), fs::filesystem_error);
}

// A child started with the lock's descriptor holds the lock after its
// starter has let go, until it ends, as the image-restore helper does after
// its updater is killed; any other child has no part in it.
class InstanceLockInChild : public InstanceLockTest, public ::testing::WithParamInterface<bool> {};

TEST_P(InstanceLockInChild, IsHeldByTheChildUntilItEndsOnlyWhenTheDescriptorIsHandedOn)
{
    const bool handedOn = GetParam();
    std::optional<InstanceLock> lock = InstanceLock::tryTake(file);
    ASSERT_TRUE(lock);
    platform::ChildProcess::Launch launch;
    launch.argv = {"/bin/sleep", "600"};
    if (handedOn)
        launch.inheritedDescriptors = {lock->descriptor()};
    const auto child = platform::ChildProcess::start(launch);
    ASSERT_TRUE(child);

    lock.reset();
    if (handedOn) {
        EXPECT_FALSE(InstanceLock::tryTake(file)) << "the child does not hold the lock";
    } else {
        // The starter goes on as soon as the child begins its program, and the
        // child drops its close-on-exec copies a moment later.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!InstanceLock::tryTake(file) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        EXPECT_TRUE(InstanceLock::tryTake(file)) << "a child not handed the descriptor holds the lock";
    }
    ::kill(child->pid, SIGKILL);
    platform::ChildProcess::wait(child->pid);
    EXPECT_TRUE(InstanceLock::tryTake(file));
}

INSTANTIATE_TEST_SUITE_P(Descriptor, InstanceLockInChild, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "HandedOn" : "NotHandedOn"; });

} // namespace
} // namespace quarn::updater
