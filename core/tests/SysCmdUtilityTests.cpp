#include "core/Utils/SysCmdUtility.h"
#include "core/tests/CapturedLog.h"
#include "core/tests/FakeSudo.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

namespace quarn {
namespace {

using quarn::testing::TemporaryDirectory;

constexpr std::size_t oneMebibyte = 1024 * 1024;

std::string shellScript(const std::string& script)
{
    return SysCmdUtility().run("sh", {"-c", script});
}

void writeExecutable(const std::filesystem::path& path, const std::string& content)
{
    std::ofstream(path) << content;
    ::chmod(path.c_str(), 0755);
}

struct FailureCase {
    std::string name;
    std::string script;
    int exitCode;
    std::string description;
};

void PrintTo(const FailureCase& failure, std::ostream* stream)
{
    *stream << failure.name;
}

class SysCmdUtilityFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(SysCmdUtilityFailureTest, DescribesTheStatusAndTheChildsText)
{
    const auto& failure = GetParam();
    try {
        shellScript(failure.script);
        FAIL() << "expected SysCmdError";
    } catch (const SysCmdError& error) {
        EXPECT_EQ(error.errorCase(), SysCmdError::Case::commandFailed);
        EXPECT_EQ(error.exitCode(), failure.exitCode);
        EXPECT_EQ(error.description(), failure.description);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SysCmdUtilityFailureTest,
    ::testing::Values(
        FailureCase{"StandardErrorWins", "echo word; echo '  bad disk  ' >&2; exit 3", 3,
                    "Command failed with exit code 3: bad disk"},
        FailureCase{"OutputWhenErrorEmpty", "echo only-output; exit 4", 4,
                    "Command failed with exit code 4: only-output"},
        FailureCase{"NothingWritten", "exit 1", 1, "Command failed with exit code 1: "},
        // The same status 9 either way; only the description tells how the child ended.
        FailureCase{"ExitsWithNine", "echo gone >&2; exit 9", 9, "Command failed with exit code 9: gone"},
        FailureCase{"EndedBySigkill", "echo gone >&2; kill -9 $$", 9, "Command ended by signal 9 (Killed): gone"},
        FailureCase{"EndedBySigterm", "kill -15 $$", 15, "Command ended by signal 15 (Terminated): "}),
    [](const auto& info) { return info.param.name; });

TEST(SysCmdUtilityTest, ReturnsTrimmedOutputAndDropsErrorTextOnSuccess)
{
    EXPECT_EQ(shellScript("printf '  /dev/disk4\\n\\n'"), "/dev/disk4");
    EXPECT_EQ(shellScript("echo complaint >&2; exit 0"), "");
}

TEST(SysCmdUtilityTest, ReplacesInvalidUtf8AndKeepsRawBytesForData)
{
    EXPECT_EQ(shellScript("printf 'a\\377b'"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(SysCmdUtility().runForData("sh", {"-c", "printf ' \\001\\377\\n'"}), " \x01\xFF\n");
}

TEST(SysCmdUtilityTest, PassesAnArgumentWithBlanksAsOneArgument)
{
    EXPECT_EQ(SysCmdUtility().run("sh", {"-c", "echo $#:$1", "zero", "QUARN Tessel Data"}), "1:QUARN Tessel Data");
    // Shell characters in an argument reach the program as text.
    EXPECT_EQ(SysCmdUtility().run("printf", {"%s", "$(id); `id`"}), "$(id); `id`");
}

TEST(SysCmdUtilityTest, RunsInTheWorkingDirectory)
{
    TemporaryDirectory folder;
    const auto output = SysCmdUtility().run("pwd", {}, std::nullopt, folder.path().string());
    EXPECT_EQ(std::filesystem::canonical(output), std::filesystem::canonical(folder.path()));
}

TEST(SysCmdUtilityResolutionTest, FindsTheFirstCandidateInFolderOrder)
{
    TemporaryDirectory first;
    TemporaryDirectory second;
    writeExecutable(first / "quarntool", "#!/bin/sh\necho first\n");
    writeExecutable(second / "quarntool", "#!/bin/sh\necho second\n");
    SystemToolPaths paths;
    paths.searchFolders = {(second.path() / "missing/").string(), first.path().string() + "/",
                           second.path().string() + "/"};
    EXPECT_EQ(SysCmdUtility(paths).run("quarntool", {}), "first");
}

TEST(SysCmdUtilityResolutionTest, AsksWhichForAPathAndUsesAnExistingExecutablePath)
{
    TemporaryDirectory folder;
    writeExecutable(folder / "tool", "#!/bin/sh\necho by-path\n");
    writeExecutable(folder / "other", "#!/bin/sh\necho chosen\n");
    SystemToolPaths paths;
    paths.searchFolders = {folder.path().string() + "/"};
    const SysCmdUtility runner(paths);

    EXPECT_EQ(runner.run((folder / "tool").string(), {}), "by-path");
    EXPECT_EQ(runner.run("tool", {}, (folder / "other").string()), "chosen");
    EXPECT_EQ(runner.run("tool", {}, (folder / "absent").string()), "by-path");
}

TEST(SysCmdUtilityResolutionTest, ReportsAnUnknownCommandWithoutCreatingAProcess)
{
    TemporaryDirectory empty;
    SystemToolPaths paths;
    paths.searchFolders = {empty.path().string() + "/"};
    bool created = false;
    try {
        SysCmdUtility(paths).run("quarn-no-such-tool", {}, std::nullopt, std::nullopt,
                                 [&](const auto&) { created = true; });
        FAIL() << "expected SysCmdError";
    } catch (const SysCmdError& error) {
        EXPECT_EQ(error.errorCase(), SysCmdError::Case::commandNotFound);
        EXPECT_EQ(error.command(), "quarn-no-such-tool");
        EXPECT_STREQ(error.what(), "Command not found: quarn-no-such-tool");
    }
    EXPECT_FALSE(created);

    paths.which = (empty / "no-which").string();
    EXPECT_THROW(SysCmdUtility(paths).run("sh", {}), SysCmdError);
}

TEST(SysCmdUtilityTest, AStartFailureIsThePlatformsErrorNotASysCmdError)
{
    TemporaryDirectory folder;
    std::ofstream(folder / "not-executable") << "data";
    try {
        SysCmdUtility().run("x", {}, (folder / "not-executable").string());
        FAIL() << "expected a start failure";
    } catch (const SysCmdError&) {
        FAIL() << "a start failure is not a SysCmdError";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::permission_denied);
    }
}

TEST(SysCmdUtilityStreamingTest, StreamsOneMebibyteInOrderedChunksOffTheCallingThread)
{
    std::mutex mutex;
    std::string streamed;
    std::size_t chunks = 0;
    std::set<std::thread::id> threads;
    const std::string script = "i=0; while [ $i -lt 16384 ]; do printf '%063d\\n' $i; i=$((i+1)); done";

    const auto output = SysCmdUtility().run("sh", {"-c", script}, std::nullopt, std::nullopt, {},
                                            [&](const std::string& chunk) {
                                                std::lock_guard lock(mutex);
                                                streamed += chunk;
                                                ++chunks;
                                                threads.insert(std::this_thread::get_id());
                                            });

    ASSERT_EQ(output.size() + 1, oneMebibyte); // the last line feed is trimmed
    EXPECT_EQ(streamed, output + "\n");
    EXPECT_GT(chunks, 1u);
    EXPECT_FALSE(threads.contains(std::this_thread::get_id()));
    for (int line : {0, 1, 8191, 16383}) {
        char expected[65];
        std::snprintf(expected, sizeof expected, "%063d\n", line);
        EXPECT_EQ(output.substr(static_cast<std::size_t>(line) * 64, 63), std::string(expected, 63));
    }
}

TEST(SysCmdUtilityStreamingTest, ReadsBothPipesAtOnce)
{
    // A reader that drained one pipe before the other would stall this child.
    std::mutex mutex;
    std::size_t errorBytes = 0;
    std::size_t outputBytes = 0;
    const std::string script =
        "head -c 1048576 /dev/zero | tr '\\0' e >&2; head -c 1048576 /dev/zero | tr '\\0' o;"
        "head -c 65536 /dev/zero | tr '\\0' e >&2";

    const auto output = SysCmdUtility().run("sh", {"-c", script}, std::nullopt, std::nullopt, {},
                                            [&](const std::string& chunk) {
                                                std::lock_guard lock(mutex);
                                                for (char c : chunk)
                                                    (c == 'e' ? errorBytes : outputBytes) += 1;
                                            });
    EXPECT_EQ(output, std::string(oneMebibyte, 'o'));
    EXPECT_EQ(errorBytes, oneMebibyte + 65536);
    EXPECT_EQ(outputBytes, oneMebibyte);
}

TEST(SysCmdUtilityStreamingTest, ReturnsWhenTheChildExitsThoughAGrandchildHoldsThePipe)
{
    const auto start = std::chrono::steady_clock::now();
    const auto output = shellScript("sleep 30 & echo $!");
    // Waiting for the grandchild takes its 30 s; a return at the child's exit
    // takes well under a second, a few on a busy machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    ::kill(std::stoi(output), SIGKILL);
}

TEST(SysCmdUtilityProcessTest, HandsOutTheUnstartedChildSoTheCallerCanStopIt)
{
    std::shared_ptr<ChildProcess> kept;
    bool startedBeforeCallback = true;
    try {
        SysCmdUtility().run(
            "sh", {"-c", "echo ready; exec sleep 30"}, std::nullopt, std::nullopt,
            [&](const std::shared_ptr<ChildProcess>& process) {
                kept = process;
                startedBeforeCallback = process->processIdentifier().has_value();
            },
            [&](const std::string& chunk) {
                if (chunk.find("ready") != std::string::npos)
                    kept->terminate();
            });
        FAIL() << "a terminated child fails";
    } catch (const SysCmdError& error) {
        EXPECT_EQ(error.exitCode(), SIGTERM);
        EXPECT_EQ(error.message(), "ready");
    }
    EXPECT_FALSE(startedBeforeCallback);

    // Stopped before its start, the child is never started.
    EXPECT_THROW(SysCmdUtility().run("sh", {"-c", "exit 0"}, std::nullopt, std::nullopt,
                                     [](const auto& process) { process->terminate(); }),
                 SysCmdError);
}

TEST(SysCmdUtilityAsyncTest, DeliversTheResultOrTheErrorThroughTheFuture)
{
    auto success = SysCmdUtility().runAsync("sh", {"-c", "echo async"});
    auto failure = SysCmdUtility().runAsync("sh", {"-c", "echo no >&2; exit 2"});
    EXPECT_EQ(success.get(), "async");
    EXPECT_THROW(failure.get(), SysCmdError);
}

class FakeSudoTest : public ::testing::Test {
protected:
    void SetUp() override { paths.sudo = sudo.path(); }

    std::string arguments() const { return sudo.arguments(); }
    std::string password() const { return sudo.password(); }
    bool sudoRan() const { return sudo.ran(); }

    quarn::testing::FakeSudo sudo;
    SystemToolPaths paths;
};

TEST_F(FakeSudoTest, RunWithSudoPassesAnArgumentVectorAndThePasswordOnlyOnStandardInput)
{
    const auto output = SysCmdUtility(paths).runWithSudo("printf", {"%s|%s", "two words", "$(id)'"}, "s3cret pw");
    EXPECT_EQ(output, "two words|$(id)'");
    EXPECT_EQ(arguments(), "-S\n--\n/usr/bin/printf\n%s|%s\ntwo words\n$(id)'\n");
    EXPECT_EQ(password(), "s3cret pw");
    const auto log = quarn::testing::capturedLog();
    EXPECT_NE(log.find("[SystemCommandUtility] Running with sudo: /usr/bin/printf %s|%s \"two words\""), std::string::npos);
    EXPECT_EQ(log.find("s3cret"), std::string::npos);
}

TEST_F(FakeSudoTest, AFailedSudoRunCarriesItsErrorText)
{
    try {
        SysCmdUtility(paths).runWithSudo("sh", {"-c", "echo denied >&2; exit 1"}, "pw");
        FAIL() << "expected SysCmdError";
    } catch (const SysCmdError& error) {
        EXPECT_STREQ(error.what(), "Command failed with exit code 1: denied");
    }
}

TEST_F(FakeSudoTest, OptionalSudoChoosesByPresenceOrByContent)
{
    // Present but empty still goes through sudo, with an empty password line.
    EXPECT_EQ(SysCmdUtility(paths).runWithOptionalSudoAsync("echo", {"x"}, std::string()).get(), "x");
    EXPECT_TRUE(sudoRan());
    EXPECT_EQ(password(), "");

    sudo.reset();
    EXPECT_EQ(SysCmdUtility(paths).runWithOptionalSudoAsync("echo", {"y"}, std::nullopt).get(), "y");
    EXPECT_FALSE(sudoRan());

    // The shell form needs a non-empty password to use sudo.
    EXPECT_EQ(SysCmdUtility(paths).executeShellWithOptionalSudo("echo plain", std::string()), "plain");
    EXPECT_FALSE(sudoRan());
}

TEST_F(FakeSudoTest, ShellCommandWithSudoRunsTheLineThroughSh)
{
    EXPECT_EQ(SysCmdUtility(paths).executeShellWithOptionalSudoAsync("echo $((6*7))", std::string("pw")).get(), "42");
    EXPECT_EQ(arguments(), "-S\nsh\n-c\necho $((6*7))\n");
    EXPECT_EQ(password(), "pw");
}

TEST(SysCmdUtilityShellTest, RunsWithTheFixedPathAndTerminal)
{
    EXPECT_EQ(SysCmdUtility().runShellCommand("echo \"$PATH $TERM\""),
              "/usr/bin:/bin:/usr/sbin:/sbin:/usr/local/bin xterm-256color");
}

TEST(SysCmdUtilityShellTest, CollectsLargeOutputAndReportsFailures)
{
    EXPECT_EQ(SysCmdUtility().runShellCommand("head -c 204800 /dev/zero | tr '\\0' x").size(), 204800u);
    // Invalid UTF-8 counts as empty text in the shell variants.
    EXPECT_EQ(SysCmdUtility().runShellCommand("printf 'a\\377'"), "");
    try {
        SysCmdUtility().runShellCommand("echo out; echo broken >&2; exit 5");
        FAIL() << "expected SysCmdError";
    } catch (const SysCmdError& error) {
        EXPECT_STREQ(error.what(), "Command failed with exit code 5: broken");
    }
    try {
        SysCmdUtility().runShellCommand("echo broken >&2; kill -9 $$");
        FAIL() << "expected SysCmdError";
    } catch (const SysCmdError& error) {
        EXPECT_EQ(error.exitCode(), 9);
        EXPECT_STREQ(error.what(), "Command ended by signal 9 (Killed): broken");
    }
}

TEST(SysCmdUtilityShellTest, StreamingRunHandsOutTheLiveChildAndDropsCutCharacters)
{
    std::mutex mutex;
    std::condition_variable changed;
    std::string received;
    // The second chunk ends inside a three-byte character, the third holds its rest.
    auto process = SysCmdUtility().runShellCommand(
        "printf hello; sleep 0.2; printf ' w\\342'; sleep 0.2; printf '\\202\\254'; sleep 0.2; printf done",
        [&](const std::string& text) {
            std::lock_guard lock(mutex);
            received += text;
            changed.notify_all();
        });
    ASSERT_TRUE(process->processIdentifier().has_value());
    EXPECT_EQ(process->waitUntilExit(), 0);

    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return received.ends_with("done"); }))
        << received;
    EXPECT_EQ(received, "hellodone");
    lock.unlock();

    // The reading thread reports the end of the child once it has read everything.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (quarn::testing::capturedLog().find("Process terminated with status: 0") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_NE(quarn::testing::capturedLog().find("Process terminated with status: 0"), std::string::npos);
}

TEST(SysCmdUtilityShellTest, StreamingRunThatCannotStartStillReturnsAProcess)
{
    SystemToolPaths paths;
    paths.bash = "/nonexistent/bash";
    const auto process = SysCmdUtility(paths).runShellCommand("echo never", [](const std::string&) {});
    ASSERT_NE(process, nullptr);
    EXPECT_FALSE(process->processIdentifier().has_value());
    process->terminate();
}

} // namespace
} // namespace quarn
