#include "testing/FileContent.h"
#include "testing/ProgramRun.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace quarn::testing {
namespace {

namespace fs = std::filesystem;

// The program that PATH names, as the shell finds it.
std::optional<fs::path> onPath(const std::string& program)
{
    std::istringstream folders(std::getenv("PATH") ? std::getenv("PATH") : "");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && ::access((fs::path(folder) / program).c_str(), X_OK) == 0)
            return fs::path(folder) / program;
    return std::nullopt;
}

// A virtual display as a test program on a display of its own finds it: the
// script that stands in for Xvfb on PATH, given the real Xvfb, whether the
// program asks for a window manager and finds openbox on PATH, and how the
// program's run ends.
struct DisplayCase {
    const char* name;
    std::string (*xServer)(const fs::path& realServer);
    bool windowManager;
    bool windowManagerOnPath;
    int status;
    std::vector<std::string> said;
    friend void PrintTo(const DisplayCase& display, std::ostream* out) { *out << display.name; }
};

class TestsOnAVirtualDisplay : public ::testing::TestWithParam<DisplayCase> {};

// A loaded machine may take a minute to start the X server: the tests wait
// for it as long as it runs, and for the window manager they ask for to
// manage the screen, under which their windows are framed. A server or a
// window manager that ends first fails the run, saying why, rather than
// aborting the program or running the tests on a bare display; either way the
// run leaves nothing in the temporary folder.
TEST_P(TestsOnAVirtualDisplay, RunOnceItIsReadyOrFailSayingWhy)
{
    const DisplayCase& display = GetParam();
    const auto realServer = onPath("Xvfb");
    ASSERT_TRUE(realServer) << "Xvfb is not installed (scripts/setup installs it)";
    const TemporaryDirectory folder;
    const fs::path standIn = putFile(folder / "bin" / "Xvfb", "#!/bin/sh\n" + display.xServer(*realServer));
    fs::permissions(standIn, fs::perms(0755));
    fs::create_directory(folder / "temporary");
    std::map<std::string, std::string> environment{
        {"PATH", (folder / "bin").string() + (display.windowManagerOnPath ? std::string(":") + std::getenv("PATH") : "")},
        {"TMPDIR", (folder / "temporary").string()},
        {"GTEST_TOTAL_SHARDS", "1"},
        {"GTEST_SHARD_INDEX", "0"}};
    if (display.windowManager)
        environment.emplace("QUARN_PROBE_WINDOW_MANAGER", "1");

    const ProgramRun run = runToItsEnd({QUARN_DISPLAY_PROBE}, environment);

    EXPECT_EQ(run.status, display.status) << run.output;
    for (const std::string& line : display.said)
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
    EXPECT_EQ(folderContents(folder / "temporary"), (std::map<std::string, std::string>{}));
}

std::string theRealServer(const fs::path& realServer)
{
    return "exec '" + realServer.string() + "' \"$@\"\n";
}

const std::vector<std::string> passed{"[       OK ] DisplayProbe.ShowsAWindowOnItsDisplay", "[  PASSED  ] 1 test."};

INSTANTIATE_TEST_SUITE_P(
    StandIns, TestsOnAVirtualDisplay,
    ::testing::Values(
        DisplayCase{"NamesItsDisplayAfterTwentyFiveSeconds",
                    [](const fs::path& realServer) { return "sleep 25\n" + theRealServer(realServer); }, false, true,
                    0, passed},
        DisplayCase{"EndsAtOnce", [](const fs::path&) { return std::string("echo 'cannot open the screen' >&2\nexit 3\n"); },
                    false, true, 1,
                    {"no test can run: Xvfb ended before it named a display, with exit status 3",
                     "[  FAILED  ] DisplayProbe.ShowsAWindowOnItsDisplay"}},
        DisplayCase{"UnderOpenbox", theRealServer, true, true, 0, passed},
        DisplayCase{"WithoutTheOpenboxItAsksFor", theRealServer, true, false, 1,
                    {"no test can run: openbox ended before it managed the screen, with exit status 127 (no openbox "
                     "on PATH)",
                     "[  FAILED  ] DisplayProbe.ShowsAWindowOnItsDisplay"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quarn::testing
