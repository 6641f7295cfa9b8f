// Runs the built helper as the updater does: a child process with a command
// line, observed through its exit status, standard output and standard error.
// Around it runs a small simulated Mac: its disks, its diskutil with fault
// switches, its administrator-rights answer and its copy tool.

#include "image-restore/Restore/CopyCommand.h"
#include "image-restore/tests/SimulatedMacSandbox.h"
#include "testing/BinaryPropertyList.h"
#include "testing/VirtualDisplay.h"

#include <array>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace halvex {
namespace {

using namespace std::chrono_literals;
using quarn::platform::ChildProcess;
using testing::readAll;
using testing::SimulatedMacSandbox;
using testing::writeRandomFile;

struct HelperResult {
    int status = -1;
    std::string output;
    std::string errors;
};

// The helper as a running child, its two output streams collected as they come.
class RunningHelper {
public:
    RunningHelper(const std::filesystem::path& executable, const std::vector<std::string>& arguments)
    {
        std::vector<std::string> argv{executable.string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const auto child = ChildProcess::start(argv, ChildProcess::Output::pipe, ChildProcess::Output::pipe);
        if (!child)
            throw std::runtime_error("the helper did not start");
        pid_ = child->pid;
        outputReader_ = std::thread([this, fd = child->outputDescriptor] { collect(fd, output_); });
        errorReader_ = std::thread([this, fd = child->errorDescriptor] { collect(fd, errors_); });
    }
    ~RunningHelper()
    {
        if (outputReader_.joinable()) {
            ::kill(pid_, SIGKILL);
            finish();
        }
    }

    // Waits until the helper's standard error or output holds the text.
    bool waitFor(const std::string& text) const
    {
        for (auto waited = 0ms; waited < 30s; waited += 20ms) {
            {
                std::lock_guard lock(mutex_);
                if (errors_.find(text) != std::string::npos || output_.find(text) != std::string::npos)
                    return true;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    // What the system sends an application that is asked to quit.
    void quit() const { ::kill(pid_, SIGTERM); }

    HelperResult finish()
    {
        outputReader_.join();
        errorReader_.join();
        return {ChildProcess::wait(pid_), output_, errors_};
    }

private:
    void collect(int descriptor, std::string& text)
    {
        ChildProcess::readChunks(descriptor, [&](std::string_view chunk) {
            std::lock_guard lock(mutex_);
            text.append(chunk);
        });
        ::close(descriptor);
    }

    pid_t pid_ = -1;
    mutable std::mutex mutex_;
    std::string output_;
    std::string errors_;
    std::thread outputReader_;
    std::thread errorReader_;
};

// The processes of a process group that still run (zombies excluded).
std::vector<pid_t> livingProcessesInGroup(pid_t group)
{
    std::vector<pid_t> living;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string stat = readAll(entry.path() / "stat");
        const std::size_t end = stat.rfind(')');
        if (end == std::string::npos)
            continue;
        char state = 0;
        int parent = 0;
        int processGroup = 0;
        if (std::sscanf(stat.c_str() + end + 1, " %c %d %d", &state, &parent, &processGroup) == 3
            && processGroup == group && state != 'Z')
            living.push_back(std::stoi(name));
    }
    return living;
}

class HelperProcessTest : public ::testing::Test {
protected:
    std::unique_ptr<RunningHelper> startHelper(const std::vector<std::string>& arguments)
    {
        return std::make_unique<RunningHelper>(helperExecutable, arguments);
    }
    HelperResult runHelper(const std::vector<std::string>& arguments) { return startHelper(arguments)->finish(); }

    std::string node(const std::string& disk) const { return "/dev/" + disk; }

    // Makes every "diskutil umountDisk <device>" fail once with the status.
    void failUnmountOnce(const std::string& device, int status)
    {
        ASSERT_EQ(mac.macsim({"fault", "call", "diskutil", std::to_string(status), "--times", "1", "--",
                              "umountDisk", device}),
                  0);
    }
    bool unmountFaultPending(const std::string& device) const
    {
        for (const auto& fault : mac.pendingFaults())
            if (fault.arguments == std::vector<std::string>{"umountDisk", device})
                return true;
        return false;
    }

    // A copy of the helper's bundle, inside the simulated Mac, whose copy tool is the given script.
    void useBundleWithCopyTool(const std::string& script)
    {
        const std::filesystem::path built = std::filesystem::path(HALVEX_HELPER_EXECUTABLE).parent_path().parent_path();
        const std::filesystem::path contents = mac / "HALVEX Image-Restore.app" / "Contents";
        std::filesystem::create_directories(contents / "MacOS");
        std::filesystem::create_directories(contents / "Resources" / "dc3dd");
        helperExecutable = contents / "MacOS" / "HALVEX Image-Restore";
        std::filesystem::copy_file(HALVEX_HELPER_EXECUTABLE, helperExecutable);
        std::filesystem::copy_file(built / "Info.plist", contents / "Info.plist");
        const std::filesystem::path tool = contents / "Resources" / "dc3dd" / "dc3dd";
        std::ofstream(tool) << "#!/bin/sh\n" << script << "\n";
        std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    }

    SimulatedMacSandbox mac;
    std::filesystem::path helperExecutable = HALVEX_HELPER_EXECUTABLE;
};

TEST_F(HelperProcessTest, RejectedCommandLinesEndWith255AndTheTable)
{
    failUnmountOnce(node(mac.blankDisk), 1);
    const std::vector<std::vector<std::string>> commandLines{
        {"-x", "--source", "/tmp/a", "--destination", node(mac.blankDisk)},
        {"--source", "/tmp/a", "--source", "/tmp/c", "--destination", node(mac.blankDisk)},
        {"--destination", node(mac.blankDisk), "--source"},
        {"--help"},
        {"--source", "/tmp/a", "--destination", node(mac.blankDisk), "--bytes", "100"},
        {"--source", "/tmp/r\xE9sum\xE9.dd", "--destination", node(mac.blankDisk)}, // Latin-1, not UTF-8
    };
    for (const std::vector<std::string>& arguments : commandLines) {
        const HelperResult result = runHelper(arguments);
        EXPECT_EQ(result.status, 255) << arguments[0];
        EXPECT_NE(result.errors.find("Error: "), std::string::npos) << result.errors;
        EXPECT_NE(result.errors.find("Allowed options"), std::string::npos) << result.errors;
        EXPECT_EQ(result.output, "");
    }
    EXPECT_TRUE(unmountFaultPending(node(mac.blankDisk))) << "nothing was unmounted";
}

// An Info.plist of markup alone (a declaration, a comment, a DOCTYPE, or a
// list cut after its DOCTYPE) threw out of the reader as the helper started,
// which then ended with status 134. It reads as a list with no entries, and
// the helper runs as it does with any other list it cannot read.
TEST_F(HelperProcessTest, AnInfoListWithoutATopValueReadsAsNoEntries)
{
    useBundleWithCopyTool("exit 0");
    for (const quarn::testing::ListWithoutTopValue& list : quarn::testing::listsWithoutTopValue()) {
        SCOPED_TRACE(list.name);
        std::ofstream(helperExecutable.parent_path().parent_path() / "Info.plist", std::ios::trunc) << list.bytes;
        const HelperResult result = runHelper({"-x"});
        EXPECT_EQ(result.status, 255) << result.errors;
        EXPECT_NE(result.errors.find("Allowed options"), std::string::npos) << result.errors;
    }
}

// Dismissing the alert is AppDelegateTest.HelpAlertEndsWith0OnceDismissed; a
// process on the offscreen platform can only be told to quit.
TEST_F(HelperProcessTest, HelpPrintsTheTableAndAQuitFromItsAlertCopiesNothing)
{
    failUnmountOnce(node(mac.blankDisk), 1);
    const auto helper = startHelper({"--help", "--source", "/tmp/a", "--destination", node(mac.blankDisk)});
    ASSERT_TRUE(helper->waitFor("Limit copy to specific number of bytes"));
    helper->quit();
    const HelperResult result = helper->finish();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output.rfind("Allowed options", 0), 0u) << result.output;
    EXPECT_TRUE(unmountFaultPending(node(mac.blankDisk)));
}

TEST_F(HelperProcessTest, CopyOntoASimulatedDriveEndsWith0AndEqualBytes)
{
    // As the updater hands it over: a link in the Mac's tmp folder to the raw
    // image, here on a Mac under a folder whose name is not ASCII.
    const auto image = mac / "images" / "raw image.img";
    writeRandomFile(image, 5 * 1024 * 1024);
    const auto link = mac / "Users" / "jos\xC3\xA9" / "tmp" / "quarn_src.dd";
    std::filesystem::create_directories(link.parent_path());
    std::filesystem::create_symlink(image, link);

    const HelperResult result = runHelper({"--source", link.string(), "--destination", node(mac.blankDisk)});
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_NE(result.errors.find("Unmount of all volumes on " + mac.blankDisk + " was successful"), std::string::npos)
        << result.errors;
    const std::string disk = readAll(mac.diskFile(mac.blankDisk));
    EXPECT_EQ(disk.size(), 8u << 20) << "the disk keeps its size";
    EXPECT_TRUE(disk.substr(0, 5 * 1024 * 1024) == readAll(image));
    EXPECT_NE(result.errors.find("Percentage: 100\n"), std::string::npos) << result.errors;
    EXPECT_NE(result.errors.find("Termination status: 0"), std::string::npos);
    // The copy tool's own output, with its percent signs, stays inside the helper.
    EXPECT_EQ(result.errors.find('%'), std::string::npos) << result.errors;
    EXPECT_EQ(result.output, "");
}

TEST_F(HelperProcessTest, FailedDestinationUnmountEndsWith254WithoutTouchingTheSource)
{
    failUnmountOnce(node(mac.blankDisk), 1);
    failUnmountOnce(node(mac.secondBlankDisk), 5);
    const HelperResult result = runHelper({"--source", node(mac.secondBlankDisk), "--destination",
                                           node(mac.blankDisk)});
    EXPECT_EQ(result.status, 254);
    EXPECT_NE(result.errors.find("Unmounting volumes on destination media returned failure, exit status: 1"),
              std::string::npos)
        << result.errors;
    EXPECT_FALSE(unmountFaultPending(node(mac.blankDisk)));
    EXPECT_TRUE(unmountFaultPending(node(mac.secondBlankDisk))) << "the source was never unmounted";
}

TEST_F(HelperProcessTest, FailedSourceUnmountEndsWith253AfterTheDestination)
{
    failUnmountOnce(node(mac.secondBlankDisk), 5);
    const HelperResult result = runHelper({"--source", node(mac.secondBlankDisk), "--destination",
                                           node(mac.blankDisk)});
    EXPECT_EQ(result.status, 253);
    const std::size_t destination = result.errors.find("Unmount of all volumes on " + mac.blankDisk);
    const std::size_t source = result.errors.find("Unmounting volumes on source media returned failure, exit status: 5");
    ASSERT_NE(destination, std::string::npos) << result.errors;
    ASSERT_NE(source, std::string::npos) << result.errors;
    EXPECT_LT(destination, source);
    EXPECT_FALSE(unmountFaultPending(node(mac.secondBlankDisk)));
}

TEST_F(HelperProcessTest, AHostDeviceIsRefusedAndNothingIsWritten)
{
    writeRandomFile(mac / "tmp" / "image.dd", 4096);
    // The unmount already refuses a device that is no disk of the simulated Mac.
    const HelperResult result = runHelper({"--source", (mac / "tmp" / "image.dd").string(), "--destination",
                                           "/dev/sda"});
    EXPECT_EQ(result.status, 254);
    EXPECT_NE(result.errors.find("refused"), std::string::npos) << result.errors;

    // A link inside the Mac that leads to a host device is no file to copy onto.
    std::filesystem::create_symlink("/dev/null", mac / "drive.dd");
    const HelperResult linked = runHelper({"--source", (mac / "tmp" / "image.dd").string(), "--destination",
                                           (mac / "drive.dd").string()});
    // The copy tool's refusal stays in its own output; its status is the helper's.
    EXPECT_EQ(linked.status, 1);
    EXPECT_NE(linked.errors.find("Termination status: 1"), std::string::npos) << linked.errors;
    EXPECT_TRUE(std::filesystem::is_symlink(mac / "drive.dd"));
}

TEST_F(HelperProcessTest, RefusedAdministratorRightsEndWith252)
{
    writeRandomFile(mac / "tmp" / "image.dd", 4096);
    for (const char* answer : {"denied", "failing"}) {
        ASSERT_EQ(mac.macsim({"fault", "admin", answer}), 0);
        const HelperResult result = runHelper({"--source", (mac / "tmp" / "image.dd").string(), "--destination",
                                               (mac / "drive.dd").string()});
        EXPECT_EQ(result.status, 252) << answer;
        EXPECT_NE(result.errors.find("Authorization for PrivilegedTask not successfully obtained, terminating.."),
                  std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(mac / "drive.dd"));
    }
}

TEST_F(HelperProcessTest, ByteLimitCopiesWholeSectorsOnly)
{
    const auto image = mac / "tmp" / "image.dd";
    writeRandomFile(image, 3 * 1024 * 1024);
    const HelperResult result = runHelper({"--source", image.string(), "--destination", (mac / "out.dd").string(),
                                           "--bytes", "1,049,000"});
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_TRUE(readAll(mac / "out.dd") == readAll(image).substr(0, 1048576));
}

TEST_F(HelperProcessTest, CopyToolFailureStatusIsPassedOn)
{
    writeRandomFile(mac / "tmp" / "image.dd", 4096);
    const auto destination = mac / "missing folder" / "out.dd";
    const HelperResult result = runHelper({"--source", (mac / "tmp" / "image.dd").string(), "--destination",
                                           destination.string()});
    EXPECT_NE(result.status, 0);
    EXPECT_LT(result.status, 251);
    EXPECT_NE(result.errors.find("Termination status: " + std::to_string(result.status)), std::string::npos)
        << result.errors;
}

TEST_F(HelperProcessTest, QuitDuringACopyStopsItsWholeProcessGroupAndEndsWith251)
{
    // A copy that runs until it is stopped, takes a moment to stop, and has a
    // child of its own that shares its output, as a copy tool's own tool would.
    const auto stopped = mac / "copy-stopped";
    const auto pids = mac / "copy-pids";
    useBundleWithCopyTool("trap 'sleep 0.3; echo done > \"" + stopped.string() + "\"; exit 143' TERM\n"
                          "sleep 30 &\n"
                          "echo $$ > \"" + pids.string() + "\"\n"
                          "printf 'copied ( 12%% )\\r'\n"
                          "while :; do sleep 0.05; done");
    const auto helper = startHelper({"--source", "/tmp/a", "--destination", (mac / "out.dd").string()});
    ASSERT_TRUE(helper->waitFor("Percentage: 12"));
    const pid_t copy = std::stoi(readAll(pids));
    const pid_t copyGroup = ::getpgid(copy);
    ASSERT_GT(copyGroup, 0);
    EXPECT_NE(copyGroup, ::getpgrp()) << "the copy runs in a process group of its own";
    EXPECT_GE(livingProcessesInGroup(copyGroup).size(), 3u) << "shell, copy tool and its child";

    helper->quit();
    const HelperResult result = helper->finish();
    EXPECT_EQ(result.status, 251);
    EXPECT_NE(result.errors.find("Application quit whilst primary task is running"), std::string::npos);
    // The helper ended only after the copy had, and nothing of it is left.
    EXPECT_TRUE(std::filesystem::exists(stopped));
    EXPECT_EQ(livingProcessesInGroup(copyGroup), std::vector<pid_t>{});
}

// The updater reading the helper's output is gone during the copy (killed, as
// a person or a crash may end it): the helper's next lines go to pipes nobody
// reads. The copy goes on to its end, and the helper ends with its status.
TEST_F(HelperProcessTest, AHelperWhoseReaderIsGoneDuringTheCopyEndsWithItsCopysStatus)
{
    const auto readerGone = mac / "reader-gone";
    useBundleWithCopyTool("printf 'copied ( 12%% )\\r'\n"
                          "while [ ! -e \"" + readerGone.string() + "\" ]; do sleep 0.05; done\n"
                          "printf 'copied ( 60%% )\\r'; sleep 0.2\n"
                          "printf 'copied ( 100%% )\\r'\n"
                          "exit 7");
    const auto helper = ChildProcess::start({helperExecutable.string(), "--source", "/tmp/a", "--destination",
                                             (mac / "out.dd").string()},
                                            ChildProcess::Output::pipe, ChildProcess::Output::pipe);
    ASSERT_TRUE(helper);
    std::string errors;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (errors.find("Percentage: 12") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{.fd = helper->errorDescriptor, .events = POLLIN, .revents = 0};
        if (::poll(&ready, 1, 100) <= 0)
            continue;
        std::array<char, 4096> chunk{};
        const ssize_t count = ::read(helper->errorDescriptor, chunk.data(), chunk.size());
        if (count <= 0)
            break;
        errors.append(chunk.data(), static_cast<std::size_t>(count));
    }
    ::close(helper->outputDescriptor);
    ::close(helper->errorDescriptor);
    std::ofstream(readerGone).put('\n');
    const int status = ChildProcess::wait(helper->pid);
    ASSERT_NE(errors.find("Percentage: 12"), std::string::npos) << errors;
    EXPECT_EQ(status, 7) << "128 + 13 is SIGPIPE";
}

TEST_F(HelperProcessTest, ProgressFollowsTheCopyToolsPercentages)
{
    useBundleWithCopyTool("printf 'copied ( 12%% )\\r'; sleep 0.2\n"
                          "printf 'copied ( 13%% )\\r'; sleep 0.2\n"
                          "printf 'copied ( 13%% )\\r'; sleep 0.2\n"
                          "exit 7");
    const HelperResult result = runHelper({"--source", "/tmp/a", "--destination", (mac / "out.dd").string()});
    EXPECT_EQ(result.status, 7);
    const std::size_t twelve = result.errors.find("Percentage: 12\n");
    const std::size_t thirteen = result.errors.find("Percentage: 13\n");
    ASSERT_NE(twelve, std::string::npos) << result.errors;
    ASSERT_NE(thirteen, std::string::npos);
    EXPECT_LT(twelve, thirteen);
    EXPECT_EQ(result.errors.find("Percentage: 13", thirteen + 1), std::string::npos);
    EXPECT_EQ(result.errors.find('%'), std::string::npos);
}

// The helper's every way to end, on a real X display of a machine without a
// D-Bus daemon, as on many CI machines. Qt then starts threads of its own (the
// D-Bus connection's for accessibility, its drawing pool's) that end only as
// the helper ends, and a thread still ending when Qt deletes its per-thread
// key at exit loses Qt's data for it: under the sanitizers the leak checker
// then ends the helper with 1 in place of its status. On a loaded machine
// that happened once in many runs; each thread is held back at its end here
// so that it would happen every time.
struct ExitPath {
    std::string name;
    int status;

    friend void PrintTo(const ExitPath& path, std::ostream* out) { *out << path.name; }
};

class HelperExitTest : public HelperProcessTest, public ::testing::WithParamInterface<ExitPath> {
protected:
    void SetUp() override
    {
        for (const char* bus : {"DBUS_SESSION_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS"})
            setVariable(bus, "unix:path=/nonexistent");
        setVariable("XDG_RUNTIME_DIR", std::nullopt);
        display_.emplace();
        setVariable("LD_PRELOAD", QUARN_LATE_THREAD_END);
    }
    void TearDown() override
    {
        display_.reset();
        for (const auto& [name, value] : saved_)
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    }

    // Starts the helper on the path's way to its end and waits for that end.
    HelperResult endThrough(const std::string& path)
    {
        const auto image = mac / "tmp" / "image.dd";
        if (path == "finished copy") {
            writeRandomFile(image, 1 << 20);
            return runHelper({"--source", image.string(), "--destination", (mac / "out.dd").string()});
        }
        if (path == "refused rights") {
            writeRandomFile(image, 4096);
            EXPECT_EQ(mac.macsim({"fault", "admin", "denied"}), 0);
            return runHelper({"--source", image.string(), "--destination", (mac / "out.dd").string()});
        }
        if (path == "rejected command line")
            return runHelper({"-x"});
        // A quit signal, during a copy or while the help alert is open.
        const bool copying = path == "signal during a copy";
        if (copying && helperExecutable == HALVEX_HELPER_EXECUTABLE)
            useBundleWithCopyTool("printf 'copied ( 12%% )\\r'\nwhile :; do sleep 0.05; done");
        const auto helper = copying ? startHelper({"--source", "/tmp/a", "--destination", (mac / "out.dd").string()})
                                    : startHelper({"--help", "--source", "/tmp/a", "--destination",
                                                   (mac / "out.dd").string()});
        EXPECT_TRUE(helper->waitFor(copying ? "Percentage: 12" : "Limit copy to specific number of bytes"));
        helper->quit();
        return helper->finish();
    }

private:
    void setVariable(const std::string& name, const std::optional<std::string>& value)
    {
        const char* previous = std::getenv(name.c_str());
        saved_.emplace_back(name, previous ? std::optional<std::string>(previous) : std::nullopt);
        value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
    std::optional<quarn::testing::VirtualDisplay> display_;
};

TEST_P(HelperExitTest, EndsWithItsStatusAndLeavesNothingBehind)
{
    constexpr int runs = 2;
    for (int run = 0; run < runs; ++run) {
        const HelperResult result = endThrough(GetParam().name);
        EXPECT_EQ(result.status, GetParam().status) << "run " << run << '\n' << result.errors;
        EXPECT_EQ(result.errors.find("LeakSanitizer"), std::string::npos) << "run " << run << '\n' << result.errors;
    }
}

INSTANTIATE_TEST_SUITE_P(Helper, HelperExitTest,
                         ::testing::Values(ExitPath{"finished copy", 0}, ExitPath{"refused rights", 252},
                                           ExitPath{"rejected command line", 255},
                                           ExitPath{"signal during a copy", 251},
                                           ExitPath{"signal in the help alert", 0}),
                         [](const ::testing::TestParamInfo<ExitPath>& info) {
                             std::string name = info.param.name;
                             std::erase(name, ' ');
                             return name;
                         });

} // namespace
} // namespace halvex
