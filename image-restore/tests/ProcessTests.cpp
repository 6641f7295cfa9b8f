/*
 * Runs real shell commands to check two ways of starting a tool: a blocking runner that stretches
 * a short run to a minimum duration, and a privileged task whose output is read as it arrives. The
 * runner tests swap in a clock of their own, so waiting is recorded instead of spent. The task
 * tests set the launch path and arguments first, then launch, read the output and ask for the exit
 * status, in that order. Files that a command would create show whether it ran.
 */
#include "image-restore/Platform/PlatformPrivilegedTask.h"
#include "image-restore/Platform/TaskRunner.h"
#include "image-restore/Restore/CopyCommand.h"
#include "image-restore/tests/Fakes.h"
#include "image-restore/tests/SimulatedMacSandbox.h"
#include "platform/SimulatedMac.h"

#include <gtest/gtest.h>

namespace halvex {
namespace {

using namespace std::chrono_literals;
using quarn::platform::SimulatedMac;
using testing::readAll;
using testing::SimulatedMacSandbox;
using testing::writeRandomFile;

TEST(ProcessTaskRunner, WaitsOutTheRestOfTheMinimumDuration)
{
    testing::FakeClock clock;
    ProcessTaskRunner runner(clock);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(runner.runTask("/bin/sh", {"-c", "echo unmounted; exit 0"}, 3.0s, {}), 0);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Command output:\nunmounted\n"), std::string::npos);
    ASSERT_EQ(clock.sleeps().size(), 1u);
    // The fake clock stands still while the shell runs, so the elapsed time is zero and the full 3
    // s are left to sleep. The cast turns the floating-point 3.0s into the clock's own unit.
    EXPECT_EQ(clock.sleeps()[0], std::chrono::duration_cast<Clock::Duration>(3.0s));
}

// Each reading of the time moves it on by a fixed step: the tool "takes" that long.
class SteppingClock final : public Clock {
public:
    explicit SteppingClock(Duration step) : step_(step) {}
    // Moves the time before returning it, so two successive readings lie exactly one step apart
    // however long the shell really took.
    TimePoint now() const override { return now_ += step_; }
    bool sleepFor(Duration duration, std::stop_token) override
    {
        sleeps.push_back(duration);
        return true;
    }
    std::vector<Duration> sleeps;

private:
    Duration step_;
    mutable TimePoint now_{};
};

TEST(ProcessTaskRunner, SleepsOnlyForWhatTheToolDidNotTake)
{
    // With a minimum of 3 s, a 1 s tool leaves 2 s and a 2500 ms tool leaves 500 ms. At exactly 3
    // s, or beyond it, no sleep may be asked for, not even one of zero length.
    const std::vector<std::pair<Clock::Duration, std::vector<Clock::Duration>>> cases{
        {1s, {2s}}, {2500ms, {500ms}}, {3s, {}}, {5s, {}}};
    for (const auto& [toolDuration, expectedSleeps] : cases) {
        SteppingClock clock(toolDuration);
        ProcessTaskRunner runner(clock);
        ::testing::internal::CaptureStderr();
        // A failing tool is held to the minimum duration as well, and its status still comes
        // through unchanged.
        EXPECT_EQ(runner.runTask("/bin/sh", {"-c", "exit 1"}, 3.0s, {}), 1);
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(clock.sleeps, expectedSleeps) << toolDuration.count();
    }
}

TEST(ProcessTaskRunner, ToolThatCannotStartGivesMinusOne)
{
    testing::FakeClock clock;
    ProcessTaskRunner runner(clock);
    ::testing::internal::CaptureStderr();
    // An exit status lies between 0 and 255, so -1 cannot be mistaken for one the tool gave.
    EXPECT_EQ(runner.runTask("/nonexistent/diskutil", {"umountDisk", "/dev/disk4"}, 3.0s, {}), -1);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("An error occurred: "), std::string::npos);
}

TEST(PlatformPrivilegedTask, RefusedRightStartsNothing)
{
    SimulatedMacSandbox mac;
    const SimulatedMac platform(mac.root());
    for (const auto& [answer, status] : std::vector<std::pair<std::string, int>>{
             {"denied", quarn::platform::PrivilegedTask::authorizationDenied},
             {"failing", quarn::platform::PrivilegedTask::launchFailed}}) {
        ASSERT_EQ(mac.macsim({"fault", "admin", answer}), 0);
        PlatformPrivilegedTask task(platform);
        task.setLaunchPath("/bin/sh");
        task.setArguments({"-c", "touch " + wrapStringInQuotes((mac / "ran").string())});
        EXPECT_EQ(task.launch(), status) << answer;
        EXPECT_FALSE(task.isRunning());
        // With no child to wait for, the call has to return at once with -1 instead of blocking.
        EXPECT_EQ(task.waitUntilExit(), -1);
        EXPECT_FALSE(std::filesystem::exists(mac / "ran")) << answer;
    }
}

TEST(PlatformPrivilegedTask, WithoutASimulatedMacNothingStarts)
{
    quarn::testing::TemporaryDirectory empty;
    const SimulatedMac platform(empty.path());
    PlatformPrivilegedTask task(platform);
    task.setLaunchPath("/bin/sh");
    task.setArguments({"-c", "touch " + wrapStringInQuotes((empty / "ran").string())});
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(task.launch(), quarn::platform::PrivilegedTask::launchFailed);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("An error occurred: "), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(empty / "ran"));
}

TEST(PlatformPrivilegedTask, CopiesAFileWithTheCopyToolThroughTheShell)
{
    SimulatedMacSandbox mac;
    const SimulatedMac platform(mac.root());
    // Both names need quoting in the command line: bare, the shell would split the source at its
    // space and run what follows the semicolon as a second command.
    const auto source = mac / "tmp" / "source image.dd";
    const auto destination = mac / "drive;touch pwned";
    // The odd 512 bytes make the size no multiple of 1 MiB, so the copy has to handle a short last
    // block.
    writeRandomFile(source, 3 * 1024 * 1024 + 512);

    PlatformPrivilegedTask task(platform);
    task.setLaunchPath("/bin/sh");
    task.setArguments({"-c", makeCopyCommandLine(HALVEX_COPY_TOOL, source.string(), destination.string(), "")});
    ASSERT_EQ(task.launch(), 0);
    std::string output;
    task.readOutput([&output](std::string_view chunk) { output.append(chunk); });
    EXPECT_EQ(task.waitUntilExit(), 0) << output;
    EXPECT_FALSE(task.isRunning());
    EXPECT_NE(output.find("100%"), std::string::npos);
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of random bytes.
    EXPECT_TRUE(readAll(destination) == readAll(source));
    // A relative touch lands in the shell's working directory, so both the sandbox root and the
    // test's own directory are checked.
    EXPECT_FALSE(std::filesystem::exists(mac / "pwned"));
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST(PlatformPrivilegedTask, TerminateEndsTheOutputOfEverythingTheTaskStarted)
{
    SimulatedMacSandbox mac;
    const SimulatedMac platform(mac.root());
    PlatformPrivilegedTask task(platform);
    task.setLaunchPath("/bin/sh");
    // The shell's own child holds the output open, as a copy tool does.
    task.setArguments({"-c", "sleep 30 & echo started; wait"});
    ASSERT_EQ(task.launch(), 0);
    const auto start = std::chrono::steady_clock::now();
    std::string output;
    // Terminates from inside the callback, while the output is still being read. Ending the shell
    // alone would leave sleep holding the output open for 30 s, well past the 10 s limit below.
    task.readOutput([&](std::string_view chunk) {
        output.append(chunk);
        task.terminate();
    });
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << "the output ended with the shell's child";
    EXPECT_EQ(output, "started\n");
    // Death by a signal is reported as 128 plus its number: SIGTERM is 15, so 143.
    EXPECT_EQ(task.waitUntilExit(), 128 + SIGTERM);
}

} // namespace
} // namespace halvex
