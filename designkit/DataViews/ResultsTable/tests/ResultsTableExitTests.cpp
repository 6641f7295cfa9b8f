// How a program that uses result tables ends, seen from outside: the probe
// program is run as a child process and its output and case database read back.

#include "designkit/DataViews/ResultsTable/tests/ResultsTableTestSupport.h"

#include "core/Utils/ChildProcess.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

namespace quarn::kit {
namespace {

struct ProbeRun {
    bool ended = false;
    ChildProcess::Output output;
};

// Runs the probe with `arguments`, ending it after `limit` if it has not ended by then.
ProbeRun runProbe(const std::vector<std::string>& arguments, std::chrono::seconds limit)
{
    ChildProcess child;
    ChildProcess::LaunchConfiguration configuration;
    configuration.executable = QUARN_RESULTS_TABLE_EXIT_PROBE;
    configuration.arguments = arguments;
    configuration.environment = {{"QT_QPA_PLATFORM", "offscreen"}};
    child.launch(configuration);
    ProbeRun run;
    run.ended = child.waitForExit(limit);
    if (!run.ended)
        child.kill();
    run.output = child.collectUntilExit({}, {});
    return run;
}

// A worker of Qt's global thread pool copies a table while a bookmark-all is
// being built, and the event loop ends meanwhile: the copy does not wait for
// the main thread, so the application, which waits for its pool as it goes,
// ends, and the copy holds the bookmark-all.
TEST(ResultsTableAtExit, ACopyOnAPoolThreadLetsTheProgramEnd)
{
    const ProbeRun run = runProbe({"copy-at-exit"}, std::chrono::seconds(60));
    ASSERT_TRUE(run.ended) << "the program did not end";
    EXPECT_EQ(run.output.exitStatus, 0) << run.output.standardError;
    EXPECT_EQ(run.output.standardOutput, "copy 1500\n") << run.output.standardError;
}

// The program quits right after a bookmark-all, with a click on a row's box
// queued behind it: as it ends it writes both, so the case database, opened
// again, holds every bookmark asked for.
TEST(ResultsTableAtExit, BookmarksAskedForRightBeforeQuittingAreStored)
{
    testing::TemporaryDirectory folder;
    const ProbeRun run = runProbe({"quit-after-bookmarks", folder.path().string()}, std::chrono::seconds(120));
    ASSERT_TRUE(run.ended) << "the program did not end";
    ASSERT_EQ(run.output.exitStatus, 0) << run.output.standardError;
    std::set<std::string> expected;
    for (int id = 1; id <= 1500; ++id)
        if (id != 2)
            expected.insert(std::to_string(id));
    EXPECT_EQ(quarn::test::storedBookmarks(folder.path() / "Evidence.sqlite"), expected);
}

} // namespace
} // namespace quarn::kit
