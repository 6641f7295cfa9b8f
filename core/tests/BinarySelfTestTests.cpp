/*
 * Checks that the bundled command line tools are found and that their self tests judge each run
 * correctly. A test fills a bundle with real tools or small shell scripts, then calls the self
 * test with a time limit and that bundle. A run passes if it exits with 0 or prints something
 * other than blanks; otherwise the next candidate arguments are tried. When none passes, a
 * BinarySelfTestError carries the exit code and both output streams, while a tool that is absent
 * from the bundle ends in a LocatorError.
 */
#include "core/Utils/BinarySelfTest.h"
#include "core/tests/CompanionToolBundle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

namespace quarn {
namespace {

using quarn::testing::CompanionToolBundle;

TEST(BinaryLocatorTest, FindsEachToolThatTheBuildPlacedInTheCoreBundle)
{
    // No bundle is passed below, so the locator has to fall back to the core module's own
    // resources.
    const auto resources = Bundle::module().resourcePath();
    EXPECT_EQ(BinaryLocator::rsyncURL(), resources / "rsync");
    EXPECT_EQ(BinaryLocator::dc3ddURL(), resources / "dc3dd");
    EXPECT_EQ(BinaryLocator::duURL(), resources / "du");
    EXPECT_EQ(BinaryLocator::ewfverifyURL(), resources / "ewfverify");
    EXPECT_EQ(BinaryLocator::ewfacquireURL(), resources / "ewfacquire");
    EXPECT_EQ(BinaryLocator::opensslURL(), resources / "openssl");
}

TEST(BinaryLocatorTest, AMissingToolIsNamedInTheError)
{
    CompanionToolBundle tools;
    try {
        BinaryLocator::duURL(tools.bundle());
        FAIL() << "expected LocatorError";
    } catch (const BinaryLocator::LocatorError& error) {
        EXPECT_EQ(error.name(), "du");
        EXPECT_STREQ(error.what(), "resourceNotFound(name: \"du\")");
    }
}

TEST(BinarySelfTestTest, PassesOnTheRealToolsAndReportsWhatTheyPrinted)
{
    CompanionToolBundle tools;
    tools.placeAllRealToolsBut("");
    EXPECT_TRUE(BinarySelfTest::verifyAll(10, tools.bundle()));

    const auto openssl = BinarySelfTest::testOpenSSL(10, tools.bundle());
    EXPECT_TRUE(openssl.launched);
    EXPECT_EQ(openssl.exitCode, 0);
    // With position 0, rfind can match only at the very start, so a result of 0 means the output
    // begins with this text.
    EXPECT_EQ(openssl.standardOutput.rfind("OpenSSL ", 0), 0u) << openssl.standardOutput;
    EXPECT_NE(BinarySelfTest::testRsync(10, tools.bundle()).standardOutput.find("rsync"), std::string::npos);
}

TEST(BinarySelfTestTest, AMissingToolStopsTheRunBeforeTheLaterTools)
{
    CompanionToolBundle tools;
    tools.placeAllRealToolsBut("du");
    // Would leave a mark if the run went on past du.
    tools.placeScript("ewfverify", "touch '" + (tools.path() / "ewfverify-ran").string() + "'; exit 0");
    try {
        BinarySelfTest::verifyAll(10, tools.bundle());
        FAIL() << "expected LocatorError";
    } catch (const BinaryLocator::LocatorError& error) {
        EXPECT_STREQ(error.what(), "resourceNotFound(name: \"du\")");
    }
    // The missing mark proves something only because verifyAll reaches du before ewfverify; keep
    // that in mind when changing the order of the tools.
    EXPECT_FALSE(std::filesystem::exists(tools.path() / "ewfverify-ran"));
}

TEST(BinarySelfTestTest, AToolThatCannotBeStartedFailsEveryCandidateWithTheStartError)
{
    CompanionToolBundle tools;
    // Passing false places the tool without permission to run, so the lookup succeeds and only the
    // start fails.
    tools.placeRealTool("dc3dd", false);
    try {
        BinarySelfTest::testDc3dd(10, tools.bundle());
        FAIL() << "expected BinarySelfTestError";
    } catch (const BinarySelfTestError& error) {
        EXPECT_EQ(error.errorCase(), BinarySelfTestError::Case::runFailed);
        EXPECT_EQ(error.name(), "dc3dd");
        // No process ran, so the exit code is given as -1 and the start error stands where
        // standard error would be.
        EXPECT_EQ(error.detail().rfind("exit=-1, out=, err=Failed to start ", 0), 0u) << error.detail();
        EXPECT_NE(error.detail().find("Permission denied"), std::string::npos);
        EXPECT_EQ(std::string(error.what()).rfind("runFailed(name: \"dc3dd\", detail: \"exit=-1, out=, err=", 0), 0u);
    }
}

struct CandidateCase {
    std::string name;
    std::string script;
    std::string expectedOutput; // the passing run's standard output, or the failure's detail
    bool passes;
};

// GoogleTest finds this overload through the argument's namespace and prints the short name
// instead of a dump of the struct's bytes.
void PrintTo(const CandidateCase& candidate, std::ostream* stream)
{
    *stream << candidate.name;
}

class BinarySelfTestCandidateTest : public ::testing::TestWithParam<CandidateCase> {};

// rsync's candidates are "--version", then "-h".
TEST_P(BinarySelfTestCandidateTest, ARunPassesWhenItEndsWellOrPrintsAnything)
{
    const auto& candidate = GetParam();
    CompanionToolBundle tools;
    tools.placeScript("rsync", candidate.script);
    if (candidate.passes) {
        // Only standard output is compared, which is why the case that prints its usage to
        // standard error expects an empty text.
        EXPECT_EQ(BinarySelfTest::testRsync(10, tools.bundle()).standardOutput, candidate.expectedOutput);
        return;
    }
    try {
        BinarySelfTest::testRsync(10, tools.bundle());
        FAIL() << "expected BinarySelfTestError";
    } catch (const BinarySelfTestError& error) {
        EXPECT_EQ(error.detail(), candidate.expectedOutput);
    }
}

// In FallbackAfterASilentFailure, "--version" prints nothing and exits with 1, so "-h" is tried;
// it prints help and passes despite the same exit code. In BlanksOnlyCountAsNothing both
// candidates print only blanks and exit with 2, and the detail repeats those blanks unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, BinarySelfTestCandidateTest,
    ::testing::Values(
        CandidateCase{"SilentSuccess", "exit 0", "", true},
        CandidateCase{"UsageOnStandardErrorWithFailure", "echo \"usage: $1\" >&2; exit 1", "", true},
        CandidateCase{"FallbackAfterASilentFailure", "[ \"$1\" = -h ] && echo help; exit 1", "help\n", true},
        CandidateCase{"BlanksOnlyCountAsNothing", "printf ' \\n\\t'; printf '  ' >&2; exit 2",
                      "exit=2, out= \n\t, err=  ", false}),
    [](const auto& info) { return info.param.name; });

TEST(BinarySelfTestTest, TheDetailKeepsTheFirst200CharactersOfEachStream)
{
    // Printing anything but blanks passes, so the cut shows on blanks.
    CompanionToolBundle tools;
    tools.placeScript("du", "for i in $(seq 300); do printf ' '; done; exit 3");
    try {
        BinarySelfTest::testDu(10, tools.bundle());
        FAIL() << "expected BinarySelfTestError";
    } catch (const BinarySelfTestError& error) {
        // Of the 300 spaces printed, exactly 200 remain, and the empty standard error leaves
        // nothing after "err=".
        EXPECT_EQ(error.detail(), "exit=3, out=" + std::string(200, ' ') + ", err=");
    }
}

TEST(BinarySelfTestTest, AToolStillRunningAtTheLimitIsStoppedAndPassesIfItPrinted)
{
    CompanionToolBundle tools;
    // With exec, sleep takes the place of the shell, so stopping the process leaves no child
    // behind that could hold the output open for 30 seconds.
    tools.placeScript("du", "echo started; exec sleep 30");
    const auto start = std::chrono::steady_clock::now();
    const auto result = BinarySelfTest::testDu(0.2, tools.bundle());
    // Ten seconds lies far above the limit of 0.2 and far below the sleep of 30, so a slow machine
    // does not upset the check.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(result.standardOutput, "started\n");
    // A run ended by a signal reports the signal's number as its exit code. It still passes,
    // because "started" was printed.
    EXPECT_EQ(result.exitCode, SIGTERM);
}

TEST(BinarySelfTestTest, OutputLargerThanAPipeDoesNotStallTheRun)
{
    CompanionToolBundle tools;
    // Writes 1 MiB, more than a pipe normally holds, so the script would block until the limit if
    // its output were read only after it ended.
    tools.placeScript("du", "head -c 1048576 /dev/zero | tr '\\0' x; exit 1");
    const auto start = std::chrono::steady_clock::now();
    const auto result = BinarySelfTest::testDu(30, tools.bundle());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardOutput.size(), 1048576u);
}

// Sets a known LD_LIBRARY_PATH and lets a script in place of openssl print the value it received,
// so the test sees the variable as the tool does.
class BinarySelfTestLibraryPathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Copied into a string before setenv, which may invalidate the pointer from getenv. An
        // unset variable leaves saved_ empty, and TearDown then removes the variable instead of
        // setting it to an empty text.
        if (const char* value = std::getenv("LD_LIBRARY_PATH"))
            saved_ = value;
        ::setenv("LD_LIBRARY_PATH", "/opt/inherited", 1);
        tools.placeScript("openssl", "printf '%s' \"$LD_LIBRARY_PATH\"");
    }
    void TearDown() override
    {
        if (saved_)
            ::setenv("LD_LIBRARY_PATH", saved_->c_str(), 1);
        else
            ::unsetenv("LD_LIBRARY_PATH");
    }

    CompanionToolBundle tools;
    std::optional<std::string> saved_;
};

TEST_F(BinarySelfTestLibraryPathTest, AppendsTheLibraryFoldersThatExistBesideTheTool)
{
    std::filesystem::create_directory(tools.path() / "ssl_lib");
    std::filesystem::create_directory(tools.path() / "du_lib");
    // The inherited value comes first. The order du_lib, ssl_lib is the reverse of their creation
    // above, and du_lib is added even though openssl is the tool being run.
    EXPECT_EQ(BinarySelfTest::testOpenSSL(10, tools.bundle()).standardOutput,
              "/opt/inherited:" + (tools.path() / "du_lib").string() + ":" + (tools.path() / "ssl_lib").string());
}

TEST_F(BinarySelfTestLibraryPathTest, LeavesTheEnvironmentAloneWithoutLibraryFolders)
{
    // Not even a trailing colon may be added, since the dynamic loader takes an empty entry for
    // the current directory.
    EXPECT_EQ(BinarySelfTest::testOpenSSL(10, tools.bundle()).standardOutput, "/opt/inherited");
}

} // namespace
} // namespace quarn
