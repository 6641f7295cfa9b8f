#include "image-restore/Platform/ChildProcess.h"
#include "image-restore/Platform/PrivilegedTask.h"
#include "image-restore/Platform/TaskRunner.h"
#include "image-restore/Restore/CopyCommand.h"
#include "image-restore/tests/Fakes.h"
#include "testing/TemporaryDirectory.h"

#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>
#include <thread>

namespace halvex {
namespace {

using namespace std::chrono_literals;
using quarn::testing::TemporaryDirectory;

std::string readAll(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void writeRandomFile(const std::filesystem::path& path, std::size_t size)
{
    std::mt19937_64 random(42);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(ChildProcess, DeliversOutputAndExitStatus)
{
    ChildProcess child("/bin/sh", {"-c", "printf 'one two'; exit 3"});
    std::string output;
    child.readOutput([&output](std::string_view chunk) { output.append(chunk); });
    EXPECT_EQ(output, "one two");
    EXPECT_EQ(child.waitUntilExit(), 3);
    EXPECT_FALSE(child.isRunning());
}

TEST(ChildProcess, TerminateReachesTheWholeProcessGroup)
{
    // The shell waits for its child, so both must be stopped for the pipe to close.
    ChildProcess child("/bin/sh", {"-c", "sleep 30; echo late"});
    std::thread stopper([&child] { child.terminate(); });
    std::string output;
    child.readOutput([&output](std::string_view chunk) { output.append(chunk); });
    stopper.join();
    EXPECT_EQ(child.waitUntilExit(), 128 + SIGTERM);
    EXPECT_EQ(output, "");
}

TEST(ChildProcess, MissingProgramThrows)
{
    EXPECT_THROW(ChildProcess("/nonexistent/tool", {}), std::system_error);
}

TEST(ProcessTaskRunner, WaitsOutTheRestOfTheMinimumDuration)
{
    testing::FakeClock clock;
    ProcessTaskRunner runner(clock);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(runner.runTask("/bin/sh", {"-c", "echo unmounted; exit 0"}, 3.0s, {}), 0);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Command output:\nunmounted\n"), std::string::npos);
    ASSERT_EQ(clock.sleeps().size(), 1u);
    EXPECT_EQ(clock.sleeps()[0], std::chrono::duration_cast<Clock::Duration>(3.0s));
}

// Each reading of the time moves it on by a fixed step: the tool "takes" that long.
class SteppingClock final : public Clock {
public:
    explicit SteppingClock(Duration step) : step_(step) {}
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
    const std::vector<std::pair<Clock::Duration, std::vector<Clock::Duration>>> cases{
        {1s, {2s}}, {2500ms, {500ms}}, {3s, {}}, {5s, {}}};
    for (const auto& [toolDuration, expectedSleeps] : cases) {
        SteppingClock clock(toolDuration);
        ProcessTaskRunner runner(clock);
        ::testing::internal::CaptureStderr();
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
    EXPECT_EQ(runner.runTask("/nonexistent/diskutil", {"umountDisk", "/dev/disk4"}, 3.0s, {}), -1);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("An error occurred: "), std::string::npos);
}

class FixedAuthorization final : public AuthorizationService {
public:
    explicit FixedAuthorization(int answer) : answer_(answer) {}
    int obtainRight(std::string_view right, bool interactionAllowed) override
    {
        askedRight = right;
        askedInteractively = interactionAllowed;
        return answer_;
    }
    std::string askedRight;
    bool askedInteractively = false;

private:
    int answer_;
};

TEST(AuthorizedChildTask, RefusedRightStartsNothing)
{
    TemporaryDirectory folder;
    FixedAuthorization authorization(authorization::denied);
    AuthorizedChildTask task(authorization);
    task.setLaunchPath("/bin/sh");
    task.setArguments({"-c", "touch " + wrapStringInQuotes((folder / "ran").string())});
    EXPECT_EQ(task.launch(), authorization::denied);
    EXPECT_EQ(authorization.askedRight, "system.privilege.admin");
    EXPECT_TRUE(authorization.askedInteractively);
    EXPECT_FALSE(task.isRunning());
    EXPECT_FALSE(std::filesystem::exists(folder / "ran"));
}

TEST(AuthorizedChildTask, CopiesAFileWithDc3ddThroughTheShell)
{
    TemporaryDirectory folder;
    const auto source = folder / "source image.dd";
    const auto destination = folder / "drive;touch pwned";
    writeRandomFile(source, 3 * 1024 * 1024 + 512);

    FixedAuthorization authorization(authorization::success);
    AuthorizedChildTask task(authorization);
    task.setLaunchPath("/bin/sh");
    task.setArguments({"-c", makeCopyCommandLine("/usr/bin/dc3dd", source.string(), destination.string(), "")});
    ASSERT_EQ(task.launch(), 0);
    std::string output;
    task.readOutput([&output](std::string_view chunk) { output.append(chunk); });
    EXPECT_EQ(task.waitUntilExit(), 0) << output;
    EXPECT_NE(output.find("100%"), std::string::npos);
    EXPECT_TRUE(readAll(destination) == readAll(source));
    EXPECT_FALSE(std::filesystem::exists(folder / "pwned"));
}

class CopyToolWrapperTest : public ::testing::Test {
protected:
    int runWrapper(const std::vector<std::string>& arguments, std::string* output = nullptr, bool withDevices = true)
    {
        const std::string devicesFolder = withDevices ? devices.string() : "";
        std::vector<std::string> command{"-c", "HALVEX_SIMULATED_DEVICES=" + wrapStringInQuotes(devicesFolder)
                                                   + " exec " + wrapStringInQuotes(HALVEX_COPY_TOOL) + " \"$@\" 2>&1",
                                         "dc3dd"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        ChildProcess wrapper("/bin/sh", command);
        std::string text;
        wrapper.readOutput([&text](std::string_view chunk) { text.append(chunk); });
        if (output != nullptr)
            *output = text;
        return wrapper.waitUntilExit();
    }

    TemporaryDirectory sandbox;
    std::filesystem::path devices = sandbox / "devices";
};

TEST_F(CopyToolWrapperTest, MapsSimulatedDeviceNodesToTheirDiskFiles)
{
    std::filesystem::create_directory(devices);
    writeRandomFile(sandbox / "image.dd", 1024 * 1024);
    std::ofstream(devices / "disk9").put('x');
    std::string output;
    EXPECT_EQ(runWrapper({"if=" + (sandbox / "image.dd").string(), "of=/dev/disk9", "bufsz=1M"},
                         &output),
              0)
        << output;
    EXPECT_TRUE(readAll(devices / "disk9") == readAll(sandbox / "image.dd"));
}

TEST_F(CopyToolWrapperTest, DeviceNodesNameSandboxFilesOnly)
{
    std::filesystem::create_directory(devices);
    writeRandomFile(sandbox / "image.dd", 4096);
    EXPECT_EQ(runWrapper({"if=" + (sandbox / "image.dd").string(), "of=/dev/null"}), 0);
    // The host's /dev/null was never opened: the sandbox's own "null" disk got the bytes.
    EXPECT_TRUE(readAll(devices / "null") == readAll(sandbox / "image.dd"));
}

TEST_F(CopyToolWrapperTest, RefusesEveryDeviceOfThisMachine)
{
    std::filesystem::create_directory(devices);
    std::filesystem::create_symlink("/dev/null", sandbox / "looks-like-a-file");
    const std::string out = "of=" + (sandbox / "out").string();
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"if=/dev/../dev/zero", out},
          std::vector<std::string>{"if=/dev/", out},
          std::vector<std::string>{"if=/dev/..", out},
          std::vector<std::string>{"if=" + (sandbox / "looks-like-a-file").string(), out},
          std::vector<std::string>{"if=/dev/disk9", "hof=" + (sandbox / "looks-like-a-file").string()}}) {
        std::string output;
        EXPECT_EQ(runWrapper(arguments, &output), 1) << arguments[0] << ' ' << arguments[1];
        EXPECT_NE(output.find("refused"), std::string::npos) << output;
    }
    EXPECT_FALSE(std::filesystem::exists(sandbox / "out"));
}

TEST_F(CopyToolWrapperTest, WithoutASandboxNoDeviceNodeIsMapped)
{
    std::string output;
    EXPECT_EQ(runWrapper({"if=/dev/zero", "of=" + (sandbox / "out").string(), "cnt=1"}, &output, false), 1);
    EXPECT_NE(output.find("refused"), std::string::npos) << output;
    EXPECT_FALSE(std::filesystem::exists(sandbox / "out"));
}

} // namespace
} // namespace halvex
