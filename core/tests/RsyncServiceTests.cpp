/*
 * Checks the rsync wrapper from its argument list up to real copies. The option tests compare
 * argument lists without starting a process. The service tests run the bundled rsync on temporary
 * folders, or put a script in its place where the environment or a time limit matters. The sudo
 * tests add a fake sudo that records its arguments and its standard input, so they can show where
 * a password goes. Current folder and boot flag are shared by the whole process, so tests that
 * change them put them back.
 */
#include "core/Extensions/StringExtensions.h"
#include "core/Services/AuthenticationService.h"
#include "core/Services/RsyncService.h"
#include "core/Utils/BinaryLocator.h"
#include "core/tests/CapturedLog.h"
#include "core/tests/CompanionToolBundle.h"
#include "core/tests/FakeSudo.h"
#include "core/tests/TestFiles.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>

namespace fs = std::filesystem;

namespace quarn {
namespace {

using quarn::testing::readFile;
using quarn::testing::TemporaryDirectory;
using quarn::testing::writeFile;

struct ArgumentCase {
    std::string name;
    std::function<void(RsyncOptions&)> set;
    std::vector<std::string> arguments; // before "--info=progress2", "--", source, destination
};

// GoogleTest finds this overload by argument lookup and prints the case name in failures, in place
// of the raw bytes of the struct.
void PrintTo(const ArgumentCase& argumentCase, std::ostream* stream)
{
    *stream << argumentCase.name;
}

class RsyncOptionsArgumentTest : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(RsyncOptionsArgumentTest, GivesEachSetFieldItsArgumentsInFieldOrder)
{
    RsyncOptions options;
    GetParam().set(options);
    auto expected = GetParam().arguments;
    // This tail closes every list. After "--" rsync reads no more options, so the source and
    // destination are taken as paths whatever they begin with.
    expected.insert(expected.end(), {"--info=progress2", "--", "SRC", "DST"});
    EXPECT_EQ(options.arguments("SRC", "DST"), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RsyncOptionsArgumentTest,
    ::testing::Values(
        ArgumentCase{"Defaults", [](RsyncOptions&) {}, {}},
        ArgumentCase{"EveryFlag",
                     [](RsyncOptions& o) {
                         // The expected list follows the order in which arguments() emits the
                         // fields, not the order of this chain.
                         o.archive = o.verbose = o.recursive = o.compress = o.progress = o.dryRun = o.delete_ =
                             o.checksum = o.preserveTimes = o.preservePerms = o.preserveOwner = o.preserveGroup =
                                 o.preserveDevices = o.preserveLinks = o.preserveExtendedAttributes =
                                     o.preserveExecutability = o.hardLinks = o.numericIDs = o.partial = o.inplace =
                                         o.wholeFile = o.from0 = o.deleteBefore = o.deleteDuring = o.deleteDelay =
                                             o.deleteExcluded = o.safeLinks = o.copyLinks = o.copyDirLinks =
                                                 o.keepDirLinks = o.backup = true;
                     },
                     {"-aE", "-v", "-r", "-z", "--progress", "-n", "--delete", "-c", "-t", "-p", "-o", "-g", "-D",
                      "-l", "--xattrs", "--executability", "-H", "--numeric-ids", "--partial", "--inplace", "-W",
                      "--from0", "--delete-before", "--delete-during", "--delete-delay", "--delete-excluded",
                      "--safe-links", "-L", "--copy-dirlinks", "-K", "-b"}},
        ArgumentCase{"EveryValueWithRemoteShellAndExtrasLast",
                     [](RsyncOptions& o) {
                         // A list field repeats its flag for each entry, so two patterns give two
                         // "--include" pairs.
                         o.include = {"*.plist", "*.db"};
                         o.exclude = {"cache/"};
                         o.filterRules = {"- .DS_Store"};
                         o.filesFrom = "list.txt";
                         o.bwlimitKBps = 500;
                         o.maxSize = "2g";
                         o.minSize = "1k";
                         o.chown = "root:wheel";
                         // Set but empty still yields "--chmod" and an empty argument: being set
                         // counts, not having text.
                         o.chmod = "";
                         o.backupDir = "old";
                         o.suffix = "~";
                         // Stays one argument despite its blanks, because the list is not split by
                         // a shell.
                         o.remoteShell = "ssh -p 2222";
                         o.rsyncPath = "/opt/rsync";
                         o.tempDir = "/tmp/t";
                         // Extras come after all the fields, yet still before the fixed tail.
                         o.additionalArgs = {"--stats", "-h"};
                     },
                     {"--include", "*.plist", "--include", "*.db", "--exclude", "cache/", "--filter", "- .DS_Store",
                      "--files-from", "list.txt", "--bwlimit", "500", "--max-size", "2g", "--min-size", "1k", "--chown",
                      "root:wheel", "--chmod", "", "--backup-dir", "old", "--suffix", "~", "-e", "ssh -p 2222",
                      "--temp-dir", "/tmp/t", "--stats", "-h"}},
        ArgumentCase{"LiveImagingExclusionsAfterTheCallersOwn",
                     [](RsyncOptions& o) {
                         o.exclude = {"a"};
                         // The call with true appends six exclusions after the caller's own. The
                         // call with false adds nothing and takes nothing back.
                         o.addLiveImagingExclusions(true).addLiveImagingExclusions(false);
                     },
                     {"--exclude", "a", "--exclude", "/Volumes/", "--exclude", "/dev/", "--exclude", "/net/",
                      "--exclude", "/System/Volumes/", "--exclude", "/private/var/tmp/", "--exclude",
                      "/private/tmp/"}}),
    [](const auto& info) { return info.param.name; });

TEST(FileSkipListHelperTest, SkipsByPlainPrefixAfterTrimmingBlanksAndTabs)
{
    EXPECT_TRUE(FileSkipListHelper::shouldSkipPath("  /Volumes/Backup"));
    // The prefix need not end at a folder boundary: "/Volumes2" matches "/Volumes", and "/devices"
    // below matches "/dev".
    EXPECT_TRUE(FileSkipListHelper::shouldSkipPath("\t/Volumes2"));
    EXPECT_TRUE(FileSkipListHelper::shouldSkipPath("/devices"));
    EXPECT_FALSE(FileSkipListHelper::shouldSkipPath("/Users/examiner"));
    EXPECT_FALSE(FileSkipListHelper::shouldSkipPath(""));
    EXPECT_FALSE(FileSkipListHelper::shouldSkipPath("   "));
    // Only blanks and tabs are trimmed. The line feed stays in front, so the path no longer begins
    // with a skipped prefix.
    EXPECT_FALSE(FileSkipListHelper::shouldSkipPath("\n/dev"));
    // A slash is added only where the last one is missing, so an empty entry turns into "/".
    EXPECT_EQ(FileSkipListHelper::formatExcludePaths({"/a/", "/b", ""}), (std::vector<std::string>{"/a/", "/b/", "/"}));
    EXPECT_TRUE(FileSkipListHelper::formatExcludePaths({}).empty());
    EXPECT_EQ(FileSkipListHelper::getSkipPaths(), FileSkipListHelper::defaultSkipPaths);
}

class RsyncServiceTest : public ::testing::Test {
protected:
    TemporaryDirectory folder;
};

TEST_F(RsyncServiceTest, CopiesATreeWithoutTheSkippedFoldersAndStreamsItsProgress)
{
    writeFile(folder / "source/keep/notes.txt", "kept");
    writeFile(folder / "source/.hidden", "hidden");
    writeFile(folder / "source/Volumes/Other/file", "skipped");
    writeFile(folder / "source/dev/disk0", "skipped");
    writeFile(folder / "source/private/tmp/scratch", "skipped");

    RsyncOptions options;
    options.archive = true;
    options.addLiveImagingExclusions(true);
    std::mutex mutex;
    std::string streamed;
    // The trailing slash makes rsync copy what is in the folder and not the folder itself. It also
    // makes "source" the root of the transfer, so an exclusion such as "/dev/" matches source/dev
    // and not the machine's own /dev.
    const auto result = RsyncService().sync((folder / "source").string() + "/", (folder / "copy").string(), options,
                                            std::nullopt, {}, [&](const std::string& chunk) {
                                                // The lock lets chunks arrive on another thread.
                                                std::lock_guard lock(mutex);
                                                streamed += chunk;
                                            });

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(readFile(folder / "copy/keep/notes.txt"), "kept");
    EXPECT_EQ(readFile(folder / "copy/.hidden"), "hidden");
    EXPECT_FALSE(fs::exists(folder / "copy/Volumes"));
    EXPECT_FALSE(fs::exists(folder / "copy/dev"));
    EXPECT_FALSE(fs::exists(folder / "copy/private/tmp"));
    EXPECT_NE(streamed.find("100%"), std::string::npos) << streamed;
    // The streamed chunks together make up the whole output. The result holds the same text with
    // its ends trimmed.
    EXPECT_EQ(result.standardOutput, trimmed(streamed));
}

TEST_F(RsyncServiceTest, ASourceThatLooksLikeAnOptionIsCopiedAsAFile)
{
    writeFile(folder / "-rf", "not an option");
    const auto previous = fs::current_path();
    // The name has to be relative, since a full path begins with a slash and could not look like
    // an option. The old folder is restored before the check, so a failed check cannot leave it
    // changed.
    fs::current_path(folder.path());
    RsyncService().sync("-rf", "copied", RsyncOptions());
    fs::current_path(previous);
    EXPECT_EQ(readFile(folder / "copied"), "not an option");
}

TEST_F(RsyncServiceTest, AFailureCarriesTheStatusAndTheToolsErrorText)
{
    try {
        RsyncService().sync((folder / "missing").string(), (folder / "copy").string(), RsyncOptions());
        FAIL() << "expected SysCmdError";
    } catch (const SysCmdError& error) {
        // rsync uses 23 for a transfer that was only partly done because of an error, such as a
        // source that does not exist.
        EXPECT_EQ(error.exitCode(), 23);
        EXPECT_NE(error.message().find("missing"), std::string::npos);
        EXPECT_NE(quarn::testing::capturedLog().find("[RsyncService] Rsync failed: "), std::string::npos);
    }
}

TEST_F(RsyncServiceTest, AMissingToolFailsBeforeAnythingRuns)
{
    // Holds no rsync, so the lookup itself has to fail.
    quarn::testing::CompanionToolBundle empty;
    RsyncService service(empty.bundle());
    EXPECT_THROW(service.version(10), BinaryLocator::LocatorError);
    // copyFile returns a future, and get() brings out an error raised in the background work.
    EXPECT_THROW(service.copyFile("a", "b").get(), BinaryLocator::LocatorError);
}

TEST_F(RsyncServiceTest, TheVersionQueryIsStoppedAtItsLimit)
{
    EXPECT_NE(RsyncService().version(10).standardOutput.find("rsync"), std::string::npos);

    quarn::testing::CompanionToolBundle tools;
    // exec replaces the shell with sleep, so stopping the child stops the sleep itself and leaves
    // no grandchild to hold the output open.
    tools.placeScript("rsync", "exec sleep 30");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(RsyncService(tools.bundle()).version(0.2), SysCmdError);
    // Far above the limit of 0.2 seconds, to allow for a slow machine, yet well below the 30
    // seconds of the sleep.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(RsyncServiceTest, TheChildSeesOnlyItsPathAndTheUnsafePathsSwitch)
{
    quarn::testing::CompanionToolBundle tools;
    // The form ${HOME-unset} prints "unset" only when HOME does not exist at all. An empty HOME
    // would print nothing, so the two cases stay apart.
    tools.placeScript("rsync", "printf '%s|%s|%s' \"$PATH\" \"$RSYNC_ALLOW_UNSAFE_PATHS\" \"${HOME-unset}\"");
    const auto result = RsyncService(tools.bundle()).sync("a", "b", RsyncOptions());
    EXPECT_EQ(result.standardOutput, tools.path().string() + ":/usr/bin:/bin:/usr/sbin:/sbin|1|unset");
}

class RsyncServiceSudoTest : public RsyncServiceTest {
protected:
    void SetUp() override
    {
        paths.sudo = sudo.path();
        // A static flag: without the reset in TearDown, later tests in the same process would also
        // run as in the boot environment.
        AuthenticationService::isBootEnv = true;
    }
    void TearDown() override { AuthenticationService::isBootEnv = false; }

    quarn::testing::FakeSudo sudo;
    SystemToolPaths paths;
};

TEST_F(RsyncServiceSudoTest, ThePasswordGoesOnlyToStandardInputAndEveryValueIsQuoted)
{
    // In the boot environment too, a file name cannot add a command to the root shell line.
    writeFile(folder / "x;touch y", "data");
    writeFile(folder / "it's", "quote");
    const fs::path previous = fs::current_path();
    fs::current_path(folder.path());
    // The real rsync is used, and only sudo is replaced, so the quoted line really runs and the
    // copies can be checked.
    RsyncService service(Bundle::module(), paths);
    service.copyFile("x;touch y", "copy-1", std::string("pw $(id)")).get();
    // Saved before the second run, because the fake then reports that run's arguments and
    // password.
    const std::string arguments = sudo.arguments();
    const std::string password = sudo.password();
    service.sync("it's", "copy-2", RsyncOptions(), std::string());
    fs::current_path(previous);

    EXPECT_EQ(readFile(folder / "copy-1"), "data");
    EXPECT_EQ(readFile(folder / "copy-2"), "quote");
    // This file would appear if the shell ended the command at the semicolon and ran "touch y".
    EXPECT_FALSE(fs::exists(folder / "y"));
    const std::string rsync = BinaryLocator::rsyncURL().string();
    // With -S sudo reads the password from standard input. The shell gets the whole command as one
    // string, in which each argument has its own single quotes.
    EXPECT_EQ(arguments, "-S\nsh\n-c\n'" + rsync
                             + "' '-aE' '-t' '-p' '-o' '-g' '-D' '--xattrs' '--executability' '--numeric-ids' "
                               "'--info=progress2' '--' 'x;touch y' 'copy-1'\n");
    EXPECT_EQ(password, "pw $(id)");
    // A single quote cannot stand inside single quotes, so it's becomes 'it'\''s': close, an
    // escaped quote, open again.
    EXPECT_NE(sudo.arguments().find("'--' 'it'\\''s' 'copy-2'"), std::string::npos);
    // An empty password still goes through sudo, as a lone line feed.
    EXPECT_EQ(sudo.password(), "");
    // The password must not turn up in the log either.
    EXPECT_EQ(quarn::testing::capturedLog().find("pw $(id)"), std::string::npos);
}

} // namespace
} // namespace quarn
