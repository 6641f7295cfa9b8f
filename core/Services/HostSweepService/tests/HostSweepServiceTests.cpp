/*
 * Checks HostSweepService at two levels: its static functions are compared with tables of inputs
 * and expected values, and whole runs launch small shell scripts put in the tool's place inside a
 * temporary bundle. A run travels from the service to a child process and back through callbacks
 * that fill a Run record. Reports queued for the main thread arrive only while a test drains it,
 * so a test can look at the state before and after delivery. A script therefore has to be
 * installed before the run that uses it, and effects outside that queue are polled for instead.
 * Failures are read back as FileServiceError values, and messages through the captured log.
 */
#include "core/Services/FileManagerService.h"
#include "core/Services/HostSweepService/tests/HostSweepRun.h"
#include "core/tests/CapturedLog.h"
#include "core/tests/FakeSudo.h"
#include "core/tests/TestFiles.h"

#include <gtest/gtest.h>

#include <csignal>

namespace quarn {
namespace {

namespace fs = std::filesystem;
using testing::capturedLog;
using testing::readFile;
using testing::writeFile;
using Arguments = std::vector<std::string>;

bool logged(const std::string& text)
{
    // Searches the whole captured text, so a match does not tell which call wrote it; checks that
    // a text is absent have to come before the step that logs it.
    return capturedLog().find(text) != std::string::npos;
}

// The failure a run completed with.
FileServiceError failureOf(const std::exception_ptr& error)
{
    // Rethrowing is how the type inside an exception_ptr is reached. The pointer must hold an
    // exception, since rethrowing a null one is undefined.
    try {
        std::rethrow_exception(error);
    } catch (const FileServiceError& failure) {
        return failure;
    } catch (...) {
    }
    // Reached for an exception of another type. The failure is recorded without ending the test,
    // and the blank error only gives the caller something to compare.
    ADD_FAILURE() << "not a failure of the service";
    return FileServiceError("", 0, "");
}

TEST(HostSweepService, LaunchConfigurations)
{
    struct Case {
        std::string name;
        std::optional<std::string> password;
        bool useSpotlight;
        std::string output;
        Arguments keys;
        std::string executable;
        Arguments arguments;
    };
    const Arguments common{"process", "-o"};
    // Without a shell nothing strips quotes, so the two apostrophes reach the tool as a
    // two-character argument, while an empty password gives a truly empty one. On the sudo path
    // the same two apostrophes are shell syntax for an empty word. An apostrophe inside a word
    // closes the quote, adds an escaped apostrophe and reopens it: it's becomes 'it'\''s'. Single
    // quotes also keep $(touch pwned) from being run.
    const std::vector<Case> cases{
        {"no password: the tool itself, with the two apostrophes as they stand", std::nullopt, false, "/out",
         {"SAFARI_HISTORY", "SHELL_HISTORY"}, "/b/hostsweep_x86_64",
         {"process", "-o", "/out", "-c", "-l", "DEBUG", "-p", "''", "--search_method", "manual", "MOUNTED",
          "/Volumes/Mac HD", "SAFARI_HISTORY", "SHELL_HISTORY"}},
        {"an empty password: the tool itself, the empty password in its place", "", true, "/out", {"SAFARI"},
         "/b/hostsweep_x86_64",
         {"process", "-o", "/out", "-c", "-l", "DEBUG", "-p", "", "--search_method", "spotlight", "MOUNTED",
          "/Volumes/Mac HD", "SAFARI"}},
        {"a password: sudo and a shell line, every word quoted, the password nowhere", "pa ss'wd", false,
         "/out/it's here", {"SAFARI", "$(touch pwned)"}, "/usr/bin/sudo",
         {"-S", "sh", "-c",
          "exec '/b/hostsweep_x86_64' 'process' '-o' '/out/it'\\''s here' '-c' '-l' 'DEBUG' '-p' '' "
          "'--search_method' 'manual' 'MOUNTED' '/Volumes/Mac HD' 'SAFARI' '$(touch pwned)'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto configuration = HostSweepService::launchConfiguration(
            "/b/hostsweep_x86_64", "/Volumes/Mac HD", c.output, c.keys, c.password, c.useSpotlight, {});
        EXPECT_EQ(configuration.executable, c.executable);
        // Comparing the full list also proves that the password is in none of the arguments.
        EXPECT_EQ(configuration.arguments, c.arguments);
        // Standard input is a pipe in all three cases, even when there is no password to send.
        EXPECT_TRUE(configuration.pipeStandardInput);
        EXPECT_TRUE(configuration.inheritOutput);
    }
    EXPECT_EQ(HostSweepService::toolName(MacArchitecture::intel), "hostsweep_x86_64");
    EXPECT_EQ(HostSweepService::toolName(MacArchitecture::appleSilicon), "hostsweep_arm64");
    // An unknown architecture falls back to the arm64 name.
    EXPECT_EQ(HostSweepService::toolName(MacArchitecture::unknown), "hostsweep_arm64");
}

TEST(HostSweepService, ProgressLines)
{
    // An empty optional means that the line reports no progress.
    struct Case {
        std::string line;
        std::optional<HostSweepProgress> progress;
    };
    // The count is rebuilt from the parsed numbers, so [03/10] reports 3/10, and the fraction is
    // not capped: 12/10 gives 1.2. The leftmost full match wins, but a failed attempt does not end
    // the search: after "A done." the scan goes on to [2/2] and reports B. At least one blank,
    // line breaks included, must stand on both sides of the name, which takes ASCII letters,
    // digits and underscores. The closing full stop is required. A zero total or a number too
    // large to hold gives no progress instead of a division or a wrapped value.
    const std::vector<Case> cases{
        {"[3/10] SAFARI_HISTORY completed.", HostSweepProgress{0.3, "3/10", "SAFARI_HISTORY"}},
        {"[3/10] SAFARI_HISTORY skipped.", HostSweepProgress{0.3, "3/10", "SAFARI_HISTORY"}},
        {"12:00:01 [1/4]  Shell_2\tcompleted. 3 file(s)", HostSweepProgress{0.25, "1/4", "Shell_2"}},
        {"[03/10] A completed.", HostSweepProgress{0.3, "3/10", "A"}},
        {"[12/10] A completed.", HostSweepProgress{1.2, "12/10", "A"}},
        {"[1/2] A completed. [2/2] B completed.", HostSweepProgress{0.5, "1/2", "A"}},
        {"[1/2] A done. [2/2] B skipped.", HostSweepProgress{1.0, "2/2", "B"}},
        {"[[2/4] A\v\fcompleted.", HostSweepProgress{0.5, "2/4", "A"}},
        {"[2/4]\r\nA completed.", HostSweepProgress{0.5, "2/4", "A"}},
        {"[2/4]A completed.", std::nullopt},
        {"[2/4] A completed!", std::nullopt},
        {"[2/4] A skipped completed.", std::nullopt},
        {"[2/4] A completedskipped.", std::nullopt},
        {"[2/4] caf\xc3\xa9 completed.", std::nullopt},
        {"[2/ 4] A completed.", std::nullopt},
        {"[/4] A completed.", std::nullopt},
        {"[3/0] A completed.", std::nullopt},
        {"[3/10] A finished.", std::nullopt},
        {"[3/10] A completed", std::nullopt},
        {"[3/10] SAFARI-HISTORY completed.", std::nullopt},
        {"[3/10] Safari History completed.", std::nullopt},
        {"[99999999999999999999/10] A completed.", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(HostSweepService::parseProgress(c.line), c.progress);
    }
}

// The tool may write a line of any length; a parser that recurses per
// character overflows the stack on one, so each case runs in a child process.
TEST(HostSweepServiceDeathTest, ProgressLinesOfAMillionCharacters)
{
    // The threadsafe style starts the test program afresh for the child instead of only forking,
    // which matters when other threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string word(1'000'000, 'W');
    const std::string blanks(1'000'000, ' ');
    struct Case {
        std::string line;
        std::optional<HostSweepProgress> progress;
    };
    // Each line stretches a different part of the pattern: the name, a name whose match fails late
    // so that the search must resume, the blanks, the digits of the total, a run of possible
    // starts, and a line that ends before its closing word.
    const std::vector<Case> cases{
        {"[1/2] " + word + " completed.", HostSweepProgress{0.5, "1/2", word}},
        {"[1/2] " + word + " finished. [2/2] B skipped.", HostSweepProgress{1.0, "2/2", "B"}},
        {"[1/2]" + blanks + "A" + blanks + "skipped.", HostSweepProgress{0.5, "1/2", "A"}},
        {"[1/" + std::string(1'000'000, '1') + "] A completed.", std::nullopt},
        {std::string(1'000'000, '['), std::nullopt},
        {"[1/2] " + word, std::nullopt},
    };
    for (const Case& c : cases) {
        // Only the first 40 characters go into the trace, or a failure would print a million.
        SCOPED_TRACE(c.line.substr(0, 40));
        // The comparison happens in the child and comes back as its exit status: 0 for equal, 1
        // for different. A stack overflow ends the child by a signal, which fails the check as
        // well.
        EXPECT_EXIT(std::exit(HostSweepService::parseProgress(c.line) == c.progress ? 0 : 1),
                    ::testing::ExitedWithCode(0), "");
    }
}

// Gives the run tests their own suite name; each test gets a fresh folder, with no tool in the
// bundle until it installs one.
class HostSweepServiceRun : public testing::HostSweepTest {};

TEST_F(HostSweepServiceRun, FetchingWithoutACatalogueRerunsTheToolThreeTimesAtMost)
{
    const auto service = makeService(); // the bundle has no tool
    // The file is well-formed JSON, yet parsing has to reject what it holds, so each fetch finds
    // no usable catalogue.
    writeFile(service->supportFolderURL() / "plugin_metadata.json", R"({"SAFARI": {"P_KEY": 1}})");
    for (int call = 1; call <= 4; ++call) {
        EXPECT_TRUE(service->fetchArtifacts().empty());
        // The count goes 1, 2, 3 and stays at 3: the fourth fetch still returns an empty list but
        // starts nothing.
        EXPECT_EQ(service->metaScriptRunCount(), std::min(call, 3));
    }
    EXPECT_TRUE(logged("Error parseArtifactsFromJSON: "));
    EXPECT_TRUE(logged("Re-runnig plugin meta script, try no 3"));
    EXPECT_FALSE(logged("Re-runnig plugin meta script, try no 4"));
    // Polled because this message may be logged after the fetch has returned.
    EXPECT_TRUE(eventually([] { return logged("\n executePluginMetaScript Error: hostsweep_x86_64 is not in"); }));
}

TEST_F(HostSweepServiceRun, ExitStatusDecidesTheResult)
{
    const auto service = makeService();
    installScript("exit 0\n");
    const auto succeeded = collect(*service, "/in", (folder_ / "out").string(), {"SAFARI"}, std::nullopt);
    EXPECT_EQ(succeeded->error, nullptr);
    // Has to be checked before the failing run below, which logs this very text.
    EXPECT_FALSE(logged("HostSweep --> Failed"));
    EXPECT_TRUE(logged("🛑 LogTailer: Stopping"));

    // Replaces the script under the same service, so the second run must launch what is in the
    // bundle now.
    installScript("exit 2\n");
    const auto failed = collect(*service, "/in", (folder_ / "out").string(), {"SAFARI"}, std::nullopt);
    ASSERT_NE(failed->error, nullptr);
    const FileServiceError failure = failureOf(failed->error);
    EXPECT_EQ(failure.domain(), "HostSweep Service");
    EXPECT_EQ(failure.code(), 2);
    EXPECT_STREQ(failure.what(), "HostSweep --> Process exited with code 2");
    EXPECT_TRUE(logged("HostSweep --> Failed (exit code: 2)"));
}

// The tool appends one line per artifact to the output's Progress.log, as the
// real one does; each run must report its own lines, and only those.
TEST_F(HostSweepServiceRun, EveryRunReportsItsOwnProgressWhateverEarlierRunsWrote)
{
    // The empty loop leaves key holding the last argument, which is the artifact name, and $3 is
    // the output folder because the arguments begin with process -o.
    installScript("for key; do :; done\n"
                  "printf '[1/1] %s completed.\\n' \"$key\" >> \"$3/Progress.log\"\n");
    const auto progressOf = [](const std::string& name) { return std::vector{HostSweepProgress{1.0, "1/1", name}}; };
    const fs::path first = folder_ / "first";
    const fs::path second = folder_ / "second";
    fs::create_directories(first);
    fs::create_directories(second);

    // The same service twice, the same lines in a new folder.
    const auto service = makeService();
    EXPECT_EQ(collect(*service, "/in", first.string(), {"SAFARI"}, std::nullopt)->progress, progressOf("SAFARI"));
    // The second log has the same text and length as the first, so a read position or a list of
    // seen lines kept from the earlier run would hide it.
    EXPECT_EQ(collect(*service, "/in", second.string(), {"SAFARI"}, std::nullopt)->progress, progressOf("SAFARI"));

    // A new service on a folder an earlier run used: the old log is kept aside.
    const auto another = makeService();
    EXPECT_EQ(collect(*another, "/in", first.string(), {"MAIL"}, std::nullopt)->progress, progressOf("MAIL"));
    EXPECT_EQ(readFile(first / "Progress.log"), "[1/1] MAIL completed.\n");
    EXPECT_EQ(readFile(first / "Progress.log.1"), "[1/1] SAFARI completed.\n");
    // A third run in this folder must not overwrite Progress.log.1; the log it finds moves to the
    // next number, 2.
    EXPECT_EQ(collect(*another, "/in", first.string(), {"MAIL"}, std::nullopt)->progress, progressOf("MAIL"));
    EXPECT_EQ(readFile(first / "Progress.log.1"), "[1/1] SAFARI completed.\n");
    EXPECT_EQ(readFile(first / "Progress.log.2"), "[1/1] MAIL completed.\n");
}

TEST_F(HostSweepServiceRun, AMissingToolFailsAtOnceAndAToolThatCannotStartOnTheMainThread)
{
    const auto service = makeService();
    const auto missing = start(*service, "/in", (folder_ / "out").string(), {"SAFARI"}, std::nullopt);
    // Nothing has drained the main thread yet, so done can only have been set inside the call.
    ASSERT_TRUE(missing->done) << "reported on the calling thread, before the call returned";
    const FileServiceError failure = failureOf(missing->error);
    EXPECT_EQ(failure.domain(), "HostSweep Service");
    EXPECT_STREQ(failure.what(), "HostSweep --> Unable to resolve path for hostsweep_x86_64.");
    EXPECT_TRUE(logged("HostSweep --> Unable to resolve path for hostsweep_x86_64."));

    installScript("exit 0\n");
    // Without the execute bit the file is still found, so the failure comes from the launch and
    // not from the path lookup.
    fs::permissions(tool(), fs::perms::owner_read | fs::perms::owner_write);
    const auto unstartable = start(*service, "/in", (folder_ / "out").string(), {"SAFARI"}, std::nullopt);
    // This failure waits in the main thread's queue until the drain below.
    EXPECT_FALSE(unstartable->done);
    EXPECT_TRUE(drainUntil([&] { return unstartable->done; }));
    EXPECT_NE(unstartable->error, nullptr);
    EXPECT_TRUE(logged("\n Error: "));
}

// The tool records how it was started: its arguments one per line, and what
// came on its standard input.
TEST_F(HostSweepServiceRun, ThePasswordGoesToSudoAloneAndTheToolGetsItsArgumentsUnchanged)
{
    const fs::path record = folder_ / "record";
    // cat returns only at the end of its input, so a run that completes also shows that the pipe
    // was closed.
    installScript("printf '%s\\n' \"$@\" > '" + (record / "arguments").string() + "'\n"
                  "cat > '" + (record / "input").string() + "'\n");
    // The script's redirections do not create folders, so this one must exist before the first
    // run.
    fs::create_directories(record);
    const testing::FakeSudo sudo;
    SystemToolPaths tools;
    tools.sudo = sudo.path();
    const auto service = makeService(tools);
    const std::string output = (folder_ / "it's $(here)").string();
    const Arguments keys{"SAFARI", "$(touch pwned)"};
    const auto expected = [&](const std::string& password) {
        std::string lines;
        for (const std::string& argument :
             Arguments{"process", "-o", output, "-c", "-l", "DEBUG", "-p", password, "--search_method", "manual",
                       "MOUNTED", "/Volumes/Mac HD", "SAFARI", "$(touch pwned)"})
            lines += argument + "\n";
        return lines;
    };

    EXPECT_EQ(collect(*service, "/Volumes/Mac HD", output, keys, "Tr0ub4dor&3")->error, nullptr);
    EXPECT_EQ(sudo.password(), "Tr0ub4dor&3");
    // The password is expected to be empty here although one was given: the tool sees an empty
    // argument after -p.
    EXPECT_EQ(readFile(record / "arguments"), expected(""));
    EXPECT_EQ(readFile(record / "input"), "") << "sudo took the password line";
    EXPECT_EQ(sudo.arguments().find("Tr0ub4dor"), std::string::npos);
    // Searching backwards from position 0 can match only there, which makes this a test of the
    // prefix.
    EXPECT_EQ(sudo.arguments().rfind("-S\nsh\n-c\nexec '", 0), 0u);
    // Had a shell expanded the key, touch would have left this file in the working folder.
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(logged("Tr0ub4dor"));

    // Clears the record of the first run, so that ran() speaks for the second alone.
    sudo.reset();
    EXPECT_EQ(collect(*service, "/Volumes/Mac HD", output, keys, "")->error, nullptr);
    EXPECT_FALSE(sudo.ran()) << "an empty password runs the tool itself";
    EXPECT_EQ(readFile(record / "arguments"), expected(""));
    // The password line is written even when empty, and with no sudo to take it the tool reads the
    // bare newline.
    EXPECT_EQ(readFile(record / "input"), "\n");
}

TEST_F(HostSweepServiceRun, SkippingAndStoppingWithoutARunOnlyLogAndCallBack)
{
    const auto service = makeService();
    service->skipCurrentArtifact();
    EXPECT_TRUE(logged("HostSweep --> Process not running, cannot send SIGUSR1"));
    bool terminated = false;
    service->terminate([&] { terminated = true; });
    // No drain is needed: with nothing to stop, the callback runs before terminate returns.
    EXPECT_TRUE(terminated);
}

TEST_F(HostSweepServiceRun, TerminatingStopsTheToolAndTheRunCompletesWithItsStatus)
{
    const fs::path started = folder_ / "started";
    // exec puts sleep in the shell's own process, so the signal ends the sleep itself and leaves
    // no child behind. The touched file tells the test that the script is running.
    installScript("touch '" + started.string() + "'\nexec sleep 60\n");
    const auto service = makeService();
    const auto begun = std::chrono::steady_clock::now();
    const auto run = start(*service, "/in", (folder_ / "out").string(), {"SAFARI"}, std::nullopt);
    // Waits without draining, so the check below that the run is not done yet cannot be upset by a
    // queued completion.
    ASSERT_TRUE(eventually([&] { return fs::exists(started); }));
    bool terminated = false;
    service->terminate([&] { terminated = true; });
    EXPECT_TRUE(terminated);
    EXPECT_FALSE(run->done) << "the completion comes from the tool's end, on the main thread";
    ASSERT_TRUE(drainUntil([&] { return run->done; }));
    // For a tool ended by a signal the code is the signal's number, not an exit status.
    EXPECT_EQ(failureOf(run->error).code(), SIGTERM);
    // A tool left running ends after its 60 s; a stopped one within a few.
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(20));
}

} // namespace
} // namespace quarn
