/*
 * Drives whole restores against fakes: device paths are unmounted, then a privileged task copies
 * the image, while labels and percentages go to a progress object. The fixture owns the fakes, and
 * a run made by makeRun leaves its traces in them for the test to inspect afterwards. A run that
 * had nothing to do, or was called off before it began, gives no status at all, which is distinct
 * from a failure status. The last test puts the run on a second thread, because a quit has to
 * arrive while the copy is going on.
 */
#include "image-restore/Restore/ExitStatus.h"
#include "image-restore/Restore/RestoreRun.h"
#include "image-restore/tests/Fakes.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace halvex {
namespace {

using namespace std::chrono_literals;
using testing::FakeClock;
using testing::FakePrivilegedTask;
using testing::FakeTaskRunner;
using testing::FakeTaskScript;

// Keeps the reports in order of arrival. Each label is prefixed with the kind of bar it asked for,
// so one comparison of the list checks text, kind and order together.
class RecordingProgress final : public RestoreProgress {
public:
    void setInitialIndeterminateWithString(const std::string& text) override { events.push_back("indeterminate: " + text); }
    void setInitialDeterminateWithString(const std::string& text) override { events.push_back("determinate: " + text); }
    void onPercentageChanged(std::int64_t percentage) override
    {
        percentages.push_back(percentage);
        // Set after the push, so a thread that sees the flag can rely on the first percentage
        // having been recorded.
        sawPercentage = true;
    }

    std::vector<std::string> events;
    // Atomic because the quit test polls it while the worker thread reports. The two vectors have
    // no such protection and are to be read once the run has ended.
    std::atomic<bool> sawPercentage = false;
    std::vector<std::int64_t> percentages;
};

class RestoreRunTest : public ::testing::Test {
protected:
    RestoreRun makeRun(FakeTaskScript script = {})
    {
        // The factory is called after this function has returned, so it holds its own copy of the
        // script. Capturing this is enough for the members, as the fixture outlives the runs its
        // tests make.
        return RestoreRun(RestoreEnvironment{.taskRunner = taskRunner,
                                             .makePrivilegedTask =
                                                 [this, script]() -> std::unique_ptr<PrivilegedTask> {
                                                     // Counts requests for a task, launched or not, so a
                                                     // test can show that a run never got as far as
                                                     // asking for one.
                                                     ++tasksCreated;
                                                     return std::make_unique<FakePrivilegedTask>(script, task);
                                                 },
                                             .clock = clock,
                                             .diskutilPath = "/usr/sbin/diskutil",
                                             .copyToolPath = "/Bundle/Resources/dc3dd/dc3dd"},
                          progress);
    }

    FakeTaskRunner taskRunner;
    FakeClock clock;
    RecordingProgress progress;
    FakePrivilegedTask::Record task;
    int tasksCreated = 0;
};

TEST_F(RestoreRunTest, DeviceDestinationIsUnmountedAndFileSourceIsNot)
{
    RestoreRun run = makeRun();
    EXPECT_EQ(run.run({"/tmp/quarn_src.dd", "/dev/disk4", std::nullopt}), 0);

    // Only the destination is a device here; the source under /tmp must not cause a second call.
    ASSERT_EQ(taskRunner.calls.size(), 1u);
    EXPECT_EQ(taskRunner.calls[0].launchPath, "/usr/sbin/diskutil");
    EXPECT_EQ(taskRunner.calls[0].arguments, (std::vector<std::string>{"umountDisk", "/dev/disk4"}));
    EXPECT_GE(taskRunner.calls[0].minimumDuration, 3.0s);
    EXPECT_EQ(progress.events,
              (std::vector<std::string>{
                  "indeterminate: Unmounting all volumes on \"Destination\" media (/dev/disk4)",
                  "determinate: Writing Image from \"Source\" (/tmp/quarn_src.dd) to \"Destination\" (/dev/disk4)"}));
    EXPECT_EQ(task.launchPath, "/bin/sh");
    // The paths are quoted one by one, and 2>&1 joins the tool's error output to the output being
    // read. Without a byte count the place of the count options stays empty, hence the two spaces
    // before 2>&1.
    EXPECT_EQ(task.arguments,
              (std::vector<std::string>{
                  "-c", "'/Bundle/Resources/dc3dd/dc3dd' if='/tmp/quarn_src.dd' of='/dev/disk4' bufsz=1M  2>&1"}));
    // One second passes between the writing label and the copy.
    EXPECT_EQ(clock.sleeps(), std::vector<Clock::Duration>{1s});
}

TEST_F(RestoreRunTest, DestinationIsUnmountedBeforeSource)
{
    RestoreRun run = makeRun();
    // The destination has /dev/ further inside its path, not at the start, and is still expected
    // to be unmounted like a device.
    EXPECT_EQ(run.run({"/dev/disk2", "/var/dev/disk5", "4096"}), 0);
    ASSERT_EQ(taskRunner.calls.size(), 2u);
    EXPECT_EQ(taskRunner.calls[0].arguments.back(), "/var/dev/disk5");
    EXPECT_EQ(taskRunner.calls[1].arguments.back(), "/dev/disk2");
    EXPECT_GE(taskRunner.calls[1].minimumDuration, 3.0s);
    // The requested 4096 bytes become whole sectors: 4096 / 512 = 8, passed as ssz=512 cnt=8.
    EXPECT_NE(task.arguments.at(1).find("bufsz=1M ssz=512 cnt=8 2>&1"), std::string::npos);
}

TEST_F(RestoreRunTest, PlainFilesAreNotUnmounted)
{
    RestoreRun run = makeRun();
    EXPECT_EQ(run.run({"/tmp/a.dd", "/tmp/b.dd", std::nullopt}), 0);
    EXPECT_TRUE(taskRunner.calls.empty());
}

TEST_F(RestoreRunTest, FailedUnmountEndsBeforeAnythingIsWritten)
{
    struct Case {
        std::vector<int> unmountStatuses;
        int expectedStatus;
        std::size_t unmountsTried;
    };
    // Statuses are used up in call order, destination first. A failure there gives 254 and the
    // source is not tried; success followed by a failure at the source gives 253 after two calls.
    // A tool that could not start, -1, counts the same as one that exits with 1.
    for (const Case& c : {Case{{1}, 254, 1}, Case{{-1}, 254, 1}, Case{{0, 1}, 253, 2}, Case{{0, -1}, 253, 2}}) {
        // A new runner and record for each case keep the call count and the launched flag from
        // carrying over; makeRun would share the fixture's.
        FakeTaskRunner runner(c.unmountStatuses);
        FakePrivilegedTask::Record record;
        RestoreRun run(RestoreEnvironment{.taskRunner = runner,
                                          .makePrivilegedTask = [&]() -> std::unique_ptr<PrivilegedTask> {
                                              return std::make_unique<FakePrivilegedTask>(FakeTaskScript{}, record);
                                          },
                                          .clock = clock,
                                          .copyToolPath = "dc3dd"},
                       progress);
        EXPECT_EQ(run.run({"/dev/disk2", "/dev/disk4", std::nullopt}), c.expectedStatus);
        EXPECT_EQ(runner.calls.size(), c.unmountsTried);
        EXPECT_FALSE(record.launched);
    }
}

TEST_F(RestoreRunTest, SourceOrDestinationNotGivenLeavesEverythingAlone)
{
    // Covers both forms of "not given", an absent value and an empty string, on either side. A
    // byte count does not make up for a missing source.
    for (const RestoreRequest& request : {RestoreRequest{std::nullopt, "/dev/disk4", std::nullopt},
                                          RestoreRequest{"/tmp/a", "", std::nullopt},
                                          RestoreRequest{"", "/dev/disk4", "1024"}}) {
        RestoreRun run = makeRun();
        EXPECT_EQ(run.run(request), std::nullopt);
    }
    // The fixture's records add up over the loop, so checking once here covers the three requests
    // together.
    EXPECT_TRUE(taskRunner.calls.empty());
    EXPECT_EQ(tasksCreated, 0);
    EXPECT_TRUE(progress.events.empty());
}

TEST_F(RestoreRunTest, ExitStatusFollowsHowTheCopyEnded)
{
    struct Case {
        const char* what;
        FakeTaskScript script;
        int expected;
    };
    // Once the copy has started, its exit status is passed on as it is, including 127, the shell's
    // status for a command it cannot find. A launch status other than 0 is not passed on: each of
    // them becomes privilegedTaskNotStarted.
    const std::vector<Case> cases{
        {"copy succeeded", {.exitStatus = 0}, 0},
        {"copy failed", {.exitStatus = 1}, 1},
        {"copy tool missing", {.exitStatus = 127}, 127},
        {"rights denied", {.launchStatus = quarn::platform::PrivilegedTask::authorizationDenied},
         toInt(ExitStatus::privilegedTaskNotStarted)},
        {"rights service failing", {.launchStatus = quarn::platform::PrivilegedTask::launchFailed},
         toInt(ExitStatus::privilegedTaskNotStarted)},
        {"start failed", {.launchStatus = 2}, toInt(ExitStatus::privilegedTaskNotStarted)},
    };
    for (const Case& c : cases) {
        RestoreRun run = makeRun(c.script);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(run.run({"/tmp/a", "/tmp/b", std::nullopt}), c.expected) << c.what;
        const std::string log = ::testing::internal::GetCapturedStderr();
        const bool notStarted = c.expected == toInt(ExitStatus::privilegedTaskNotStarted);
        EXPECT_EQ(log.find("Authorization for PrivilegedTask not successfully obtained, terminating..") != std::string::npos,
                  notStarted)
            << c.what;
        // A task that never started has no termination status, so that log line is looked for only
        // when the copy ran.
        if (!notStarted) {
            EXPECT_NE(log.find("Termination status: " + std::to_string(c.expected)), std::string::npos) << c.what;
        }
    }
}

TEST_F(RestoreRunTest, BarFollowsNewPercentagesOnly)
{
    // The figure 13 occurs in three chunks but may reach the bar just once. The last chunk has no
    // percentage: it is logged as no match and leaves the bar alone.
    RestoreRun run = makeRun({.chunks = {"copied ( 12% ) copied ( 13% )", "copied ( 13% )", "( 13% )", "no figure"}});
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run.run({"/tmp/a", "/tmp/b", std::nullopt}), 0);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(progress.percentages, (std::vector<std::int64_t>{12, 13}));
    EXPECT_NE(log.find("Percentage: 12\n"), std::string::npos);
    EXPECT_NE(log.find("No match found"), std::string::npos);
    // The helper's own messages never carry a percent sign; only the copy tool's output does.
    EXPECT_EQ(log.find('%'), std::string::npos);
}

TEST_F(RestoreRunTest, QuitBeforeTheCopyStartsNothing)
{
    RestoreRun run = makeRun();
    // False means that no copy was under way. The request is remembered all the same: the run that
    // follows ends without a status and never asks for a task.
    EXPECT_FALSE(run.requestQuit());
    EXPECT_EQ(run.run({"/tmp/a", "/tmp/b", std::nullopt}), std::nullopt);
    EXPECT_EQ(tasksCreated, 0);
}

TEST_F(RestoreRunTest, QuitDuringTheCopyStopsItAndWaitsForIt)
{
    // The fake copy is held open after its one chunk, so it cannot finish by itself before the
    // quit arrives.
    RestoreRun run = makeRun({.chunks = {"( 3% )"}, .holdOpen = true});
    std::optional<int> status;
    std::thread worker([&] { status = run.run({"/tmp/a", "/dev/disk4", std::nullopt}); });
    // A reported percentage proves that the copy has begun. Quitting earlier could take the path
    // of the test above, where nothing is started.
    while (!progress.sawPercentage)
        std::this_thread::yield();
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(run.requestQuit());
    // The worker writes status and the task record, so both are read only after the join. It also
    // returns only if the quit really ended the run.
    worker.join();
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(task.terminated);
    EXPECT_EQ(status, toInt(ExitStatus::quitWhileCopying));
    EXPECT_NE(log.find("Application quit whilst primary task is running"), std::string::npos);
}

} // namespace
} // namespace halvex
