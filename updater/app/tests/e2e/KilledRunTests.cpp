// A run of this program killed in the middle of a test, as a CTest time limit
// or a person's `kill -9` ends it.
#include "platform/ChildProcess.h"
#include "testing/AnotherAccount.h"
#include "testing/FileContent.h"
#include "testing/ProcessStops.h"
#include "testing/ProgramRun.h"
#include "testing/TemporaryDirectory.h"
#include "testing/TestRunFolder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace quarn::updater::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::ChildProcess;

// A process as /proc shows it; its start time tells it from a later process
// given the same ID.
struct SeenProcess {
    pid_t pid = -1;
    std::string startTime;
    std::string commandLine;
};

// The state letter and the start time of the process, while /proc shows it.
std::optional<std::pair<char, std::string>> stateAndStartTime(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(file, stat);
    const auto nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos)
        return std::nullopt;
    std::istringstream fields(stat.substr(nameEnd + 1));
    char state = 0;
    fields >> state;
    // The start time is the 22nd field, the state the 3rd.
    std::string field;
    for (int skipped = 0; skipped < 19 && fields >> field; ++skipped) {
    }
    return std::pair(state, field);
}

std::string commandLineOf(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline");
    std::string line{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::ranges::replace(line, '\0', ' ');
    return line;
}

void addDescendants(pid_t pid, std::vector<SeenProcess>& found)
{
    std::error_code error;
    for (const auto& thread : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream children(thread.path() / "children");
        for (pid_t child = 0; children >> child;) {
            if (const auto seen = stateAndStartTime(child))
                found.push_back({child, seen->second, commandLineOf(child)});
            addDescendants(child, found);
        }
    }
}

bool stillRuns(const SeenProcess& process)
{
    const auto seen = stateAndStartTime(process.pid);
    return seen && seen->second == process.startTime && seen->first != 'Z' && seen->first != 'X';
}

std::optional<uid_t> effectiveUserOf(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("Uid:")) {
            std::istringstream ids(line.substr(4));
            uid_t real = 0;
            uid_t effective = 0;
            if (ids >> real >> effective)
                return effective;
        }
    }
    return std::nullopt;
}

bool hasEnded(pid_t child)
{
    siginfo_t state{};
    return ::waitid(P_PID, static_cast<id_t>(child), &state, WEXITED | WNOHANG | WNOWAIT) != 0 || state.si_pid == child;
}

std::string listed(const std::vector<SeenProcess>& processes)
{
    std::string text;
    for (const SeenProcess& process : processes)
        text += std::to_string(process.pid) + " " + process.commandLine + "\n";
    return text;
}

// The run folders that the process holds open in the system's temporary
// folder, where it keeps its simulated Mac.
std::vector<fs::path> systemRunFoldersOf(pid_t pid)
{
    std::vector<fs::path> folders;
    std::error_code error;
    for (const auto& descriptor : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const fs::path target = fs::read_symlink(descriptor.path(), error);
        if (!error && target.parent_path() == ::quarn::testing::systemTemporaryFolder && target.filename().string().starts_with("quarn-run-"))
            folders.push_back(target);
    }
    return folders;
}

std::vector<fs::path> entriesOf(const fs::path& folder)
{
    std::vector<fs::path> entries{fs::directory_iterator(folder), fs::directory_iterator()};
    std::ranges::sort(entries);
    return entries;
}

// This program run again, as CTest runs it, with a temporary folder of the
// test's own.
class KilledEndToEndRun : public ::testing::Test {
protected:
    std::map<std::string, std::string> environment() const
    {
        return {{"TMPDIR", temporary.path().string()}, {"GTEST_TOTAL_SHARDS", "1"}, {"GTEST_SHARD_INDEX", "0"}};
    }

    // A run of no test: the program starts and ends as it does around its tests.
    ::quarn::testing::ProgramRun runOfNoTest() const { return ::quarn::testing::runToItsEnd({program, "--gtest_filter=NoTest.AtAll"}, environment()); }

    const std::string program = fs::read_symlink("/proc/self/exe").string();
    const ::quarn::testing::TemporaryDirectory temporary;
    const ::quarn::testing::TemporaryDirectory logs;
};

// Killed while the whole process acts as the Mac's second account, the run
// leaves none of its helpers running, its X server and update server
// included; the super-user started them, and a process acting as another
// account may not signal them. A run beside it leaves the killed run's
// folders while that run goes on, and the next run removes them: the one in
// its temporary folder and the one in the system's, which holds its Mac.
TEST_F(KilledEndToEndRun, LeavesNothingRunningAndItsFolderToTheNextRun)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the super-user can act as another account of the Mac";
    const fs::path log = logs / "killed.log";
    ChildProcess::Launch launch;
    launch.argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >\"$KILLED_RUN_LOG\" 2>&1", program,
                   "--gtest_filter=SecondAccountsUpdate.KeepsAReadOnlyFolderOfAConfigurationWithItsMode"};
    launch.environment = environment();
    launch.environment.emplace("KILLED_RUN_LOG", log.string());
    const auto started = ChildProcess::start(launch);
    ASSERT_TRUE(started);
    const pid_t killed = started->pid;

    // Stopped as soon as it acts as the second account, so that it is still
    // in the test while the run beside it goes.
    for (const auto limit = std::chrono::steady_clock::now() + 180s;
         effectiveUserOf(killed) != ::quarn::testing::anotherAccount && !hasEnded(killed)
         && std::chrono::steady_clock::now() < limit;)
        std::this_thread::sleep_for(1ms);
    ::kill(killed, SIGSTOP);
    const bool stopped = ::quarn::testing::waitUntilStopped(killed);
    const auto actingAs = effectiveUserOf(killed);
    const std::vector<SeenProcess> helpers = [&] {
        std::vector<SeenProcess> found;
        addDescendants(killed, found);
        return found;
    }();
    const auto helper = [&](const std::string& name) {
        return std::ranges::any_of(helpers, [&](const SeenProcess& process) {
            return process.commandLine.find(name) != std::string::npos && stillRuns(process);
        });
    };
    const bool inTheTest = stopped && actingAs == ::quarn::testing::anotherAccount && helper("Xvfb -displayfd")
        && helper("macsim serve");
    if (!inTheTest) {
        ::kill(killed, SIGKILL);
        ChildProcess::wait(killed);
        FAIL() << "the run was not caught acting as the second account with its helpers\n"
               << listed(helpers) << ::quarn::testing::contentOf(log);
    }
    const std::vector<fs::path> killedFolder = entriesOf(temporary.path());
    ASSERT_EQ(killedFolder.size(), 1u);
    const std::vector<fs::path> killedMacFolder = systemRunFoldersOf(killed);
    ASSERT_EQ(killedMacFolder.size(), 1u);

    const ::quarn::testing::ProgramRun beside = runOfNoTest();
    EXPECT_EQ(beside.status, 0) << beside.output;
    EXPECT_EQ(entriesOf(temporary.path()), killedFolder);
    EXPECT_TRUE(fs::exists(killedMacFolder.front()));

    ::kill(killed, SIGKILL);
    EXPECT_EQ(ChildProcess::wait(killed), 128 + SIGKILL);
    std::vector<SeenProcess> survivors = helpers;
    for (const auto limit = std::chrono::steady_clock::now() + 60s;
         std::erase_if(survivors, [](const SeenProcess& process) { return !stillRuns(process); }), !survivors.empty()
         && std::chrono::steady_clock::now() < limit;)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(survivors.empty()) << "still running after the run was killed:\n" << listed(survivors);
    for (const SeenProcess& survivor : survivors)
        ::kill(survivor.pid, SIGKILL);
    EXPECT_EQ(entriesOf(temporary.path()), killedFolder);

    const ::quarn::testing::ProgramRun next = runOfNoTest();
    EXPECT_EQ(next.status, 0) << next.output;
    EXPECT_EQ(entriesOf(temporary.path()), std::vector<fs::path>{});
    EXPECT_FALSE(fs::exists(killedMacFolder.front())) << killedMacFolder.front();
}

} // namespace
} // namespace quarn::updater::e2e
