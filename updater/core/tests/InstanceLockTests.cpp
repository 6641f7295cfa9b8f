#include "updater/core/Utils/InstanceLock.h"

#include "platform/ChildProcess.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <functional>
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

// What stands at the lock's path instead of a usable file: each is refused
// with a reason, at once, and nothing is made through a link. Each case makes
// it in the folder and gives the lock's path; links lead to "elsewhere".
struct UnusableLockCase {
    const char* name;
    std::function<fs::path(const fs::path& folder)> make;
    const char* reason;
    friend void PrintTo(const UnusableLockCase& lockCase, std::ostream* out) { *out << lockCase.name; }
};

class UnusableLock : public InstanceLockTest, public ::testing::WithParamInterface<UnusableLockCase> {};

TEST_P(UnusableLock, IsRefusedWithItsReasonAndNothingIsMadeThroughALink)
{
    fs::create_directory(folder.path() / "elsewhere");
    const fs::path lock = GetParam().make(folder.path());
    try {
        InstanceLock::tryTake(lock);
        ADD_FAILURE() << "the lock was taken";
    } catch (const InstanceLockError& failure) {
        EXPECT_EQ(failure.file(), lock);
        EXPECT_EQ(failure.reason(), GetParam().reason);
    }
    EXPECT_TRUE(fs::is_empty(folder.path() / "elsewhere")) << "made through the link";
}

INSTANTIATE_TEST_SUITE_P(
    AtThePath, UnusableLock,
    ::testing::Values(
        UnusableLockCase{"MissingFolder", [](const fs::path& folder) { return folder / "missing" / "updater.lock"; },
                         "it cannot be made: No such file or directory"},
        UnusableLockCase{"DanglingLink",
                         [](const fs::path& folder) {
                             fs::create_symlink(folder / "elsewhere" / "target", folder / "updater.lock");
                             return folder / "updater.lock";
                         },
                         "it is a symbolic link, which the updater does not follow"},
        UnusableLockCase{"LinkToAFolder",
                         [](const fs::path& folder) {
                             fs::create_directory_symlink(folder / "elsewhere", folder / "updater.lock");
                             return folder / "updater.lock";
                         },
                         "it is a symbolic link, which the updater does not follow"},
        UnusableLockCase{"Folder",
                         [](const fs::path& folder) {
                             fs::create_directory(folder / "updater.lock");
                             return folder / "updater.lock";
                         },
                         "it is a folder, not a regular file"}),
    [](const auto& info) { return std::string(info.param.name); });

// An account with a umask that keeps everything to itself still makes a lock
// that the Mac's other accounts can open for their own start.
TEST_F(InstanceLockTest, AFileItMakesIsReadableByEveryAccountWhateverTheUmask)
{
    const mode_t previous = ::umask(077);
    std::optional<InstanceLock> lock = InstanceLock::tryTake(file);
    ::umask(previous);
    ASSERT_TRUE(lock);
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0644));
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
