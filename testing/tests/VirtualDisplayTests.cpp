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

// An X server, as a test program on a display of its own finds it on PATH:
// the script that stands in for Xvfb, given the real Xvfb, and how the
// program's run ends.
struct XServer {
    const char* name;
    std::string (*script)(const fs::path& realServer);
    int status;
    std::vector<std::string> said;
    friend void PrintTo(const XServer& server, std::ostream* out) { *out << server.name; }
};

class TestsOnAVirtualDisplay : public ::testing::TestWithParam<XServer> {};

// A loaded machine may take a minute to start the X server: the tests wait
// for it as long as it runs. A server that ends first fails the run, saying
// why, rather than aborting the program; either way the run leaves nothing
// in the temporary folder.
TEST_P(TestsOnAVirtualDisplay, WaitForTheServerAsLongAsItRunsOrFailSayingWhy)
{
    const auto realServer = onPath("Xvfb");
    ASSERT_TRUE(realServer) << "Xvfb is not installed (scripts/setup installs it)";
    const TemporaryDirectory folder;
    const fs::path standIn = putFile(folder / "bin" / "Xvfb", "#!/bin/sh\n" + GetParam().script(*realServer));
    fs::permissions(standIn, fs::perms(0755));
    fs::create_directory(folder / "temporary");

    const ProgramRun run = runToItsEnd({QUARN_DISPLAY_PROBE},
                                       {{"PATH", (folder / "bin").string() + ":" + std::getenv("PATH")},
                                        {"TMPDIR", (folder / "temporary").string()},
                                        {"GTEST_TOTAL_SHARDS", "1"},
                                        {"GTEST_SHARD_INDEX", "0"}});

    EXPECT_EQ(run.status, GetParam().status) << run.output;
    for (const std::string& line : GetParam().said)
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
    EXPECT_EQ(folderContents(folder / "temporary"), (std::map<std::string, std::string>{}));
}

INSTANTIATE_TEST_SUITE_P(
    StandIns, TestsOnAVirtualDisplay,
    ::testing::Values(
        XServer{"NamesItsDisplayAfterTwentyFiveSeconds",
                [](const fs::path& realServer) { return "sleep 25\nexec '" + realServer.string() + "' \"$@\"\n"; }, 0,
                {"[       OK ] DisplayProbe.ShowsAWindowOnItsDisplay", "[  PASSED  ] 1 test."}},
        XServer{"EndsAtOnce", [](const fs::path&) { return std::string("echo 'cannot open the screen' >&2\nexit 3\n"); },
                1,
                {"no test can run: Xvfb ended before it named a display, with exit status 3",
                 "[  FAILED  ] DisplayProbe.ShowsAWindowOnItsDisplay"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quarn::testing
