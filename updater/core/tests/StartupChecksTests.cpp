/*
 * Tests what the orchestrator's start-up checks conclude from the Mac they find, and how
 * rescanning and clearing the download cache behave. A test first lays out drives, backup folders
 * or system files in the sandbox, then makes the orchestrator and, for the checks, runs them to
 * their end through checked(). It then compares the orchestrator's state with the lines in the log
 * store. The drives must be in place before checked(), which returns only when the scan is over.
 */
#include "platform/plist/PropertyListValue.h"
#include "updater/core/AppState.h"
#include "updater/core/tests/PipelineSandbox.h"

#include <gtest/gtest.h>

#include <fstream>

namespace quarn::updater {
namespace {

namespace fs = std::filesystem;
using testing::processEventsUntil;

class StartupChecksTest : public testing::PipelineSandboxTest {
protected:
    // The reference is to the fixture's orchestrator and stays valid until another one is made.
    // The default path passes the location check; a test of that check gives its own.
    UpdateOrchestrator& checked(const fs::path& bundle = "/Applications/QUARN VESK Updater.app")
    {
        UpdateOrchestrator& updater = makeOrchestrator(environment(bundle));
        runStartupChecks();
        return updater;
    }

    // What a Mac that passes the location and version checks logs, up to the start of the drive
    // scan. The version is the simulated Mac's own, so the two must change together.
    static constexpr std::string_view passedSystemChecks[] = {"Starting application startup checks...",
        "✓ Application location verified", "✓ macOS 14.5.0 (23F79)", "✓ Apple Silicon: Yes",
        "Scanning for QUARN VESK USB drives..."};

    // Puts the common lines before a test's own. The result is meant for containsInOrder(), so
    // other lines may stand between them.
    std::vector<std::string> afterSystemChecks(std::vector<std::string> lines) const
    {
        std::vector<std::string> expected(std::begin(passedSystemChecks), std::end(passedSystemChecks));
        expected.insert(expected.end(), lines.begin(), lines.end());
        return expected;
    }
};

// The text is the size divided by 2^30 with every digit needed: 128000000000 / 1073741824 is
// exactly 119.20928955078125, while 512 << 30 gives a whole number and still keeps its ".0".
struct SelectedDriveCase {
    std::uint64_t size;
    std::string capacityText;
};

class OneProductDriveTest : public StartupChecksTest, public ::testing::WithParamInterface<SelectedDriveCase> {};

TEST_P(OneProductDriveTest, BecomesTheTargetWithItsCapacityInShortestForm)
{
    const std::string disk = addProductDrive("QUARN VESK SSD", "QV0001", GetParam().size);

    UpdateOrchestrator& updater = checked();

    ASSERT_TRUE(updater.detectedDrive());
    EXPECT_EQ(updater.detectedDrive()->physicalDiskNode, "/dev/" + disk);
    EXPECT_EQ(updater.detectedDrive()->serialNumber, "QV0001");
    EXPECT_FALSE(updater.error());
    EXPECT_FALSE(updater.recoveryMode());
    EXPECT_TRUE(updater.multipleDrivesDetected().empty());
    EXPECT_EQ(updater.currentPhase(), UpdatePhase::idle());
    EXPECT_TRUE(containsInOrder(messages(),
        afterSystemChecks({"✓ Found 1 QUARN VESK drive(s)",
            "✓ Selected drive: QUARN VESK SSD (" + GetParam().capacityText + "GB)",
            "Startup checks complete. Ready to begin update."})));
}

// The size makes each case's name, such as "Bytes128000000000", because a test name may not hold
// the spaces or dots of other descriptions.
INSTANTIATE_TEST_SUITE_P(Capacities, OneProductDriveTest,
    ::testing::Values(SelectedDriveCase{128000000000ULL, "119.20928955078125"},
        SelectedDriveCase{512ULL << 30, "512.0"}),
    [](const auto& info) { return "Bytes" + std::to_string(info.param.size); });

TEST_F(StartupChecksTest, TwoProductDrivesAreListedAndNeitherBecomesTheTarget)
{
    // Both drives carry the same name, so only serial number and disk tell their lines apart.
    const std::string first = addProductDrive("QUARN VESK SSD", "QV0001", 128000000000ULL);
    const std::string second = addProductDrive("QUARN VESK SSD", "QV0002", 128000000000ULL);

    UpdateOrchestrator& updater = checked();

    EXPECT_EQ(updater.multipleDrivesDetected().size(), 2u);
    EXPECT_FALSE(updater.detectedDrive());
    EXPECT_FALSE(updater.error());
    const auto lines = messages();
    EXPECT_TRUE(containsInOrder(lines,
        afterSystemChecks({"✓ Found 2 QUARN VESK drive(s)",
            "⚠ 2 QUARN VESK drives detected. QUARN VESK Updater can only update one drive at a time. Please "
            "disconnect the other drive(s) and click Rescan."})));
    // Each drive's line is looked for on its own, so the order in which the two are listed does
    // not matter.
    for (const auto& [disk, serial] : {std::pair{first, "QV0001"}, std::pair{second, "QV0002"}})
        EXPECT_NE(std::ranges::find(lines, "  → QUARN VESK SSD (" + std::string(serial) + ") at /dev/" + disk),
            lines.end());

    // Both drives are still connected, so a rescan must come to the same result and not settle on
    // one of them.
    awaitStartupChecks([&] { updater.rescan(); });
    EXPECT_FALSE(updater.detectedDrive());
    EXPECT_EQ(updater.multipleDrivesDetected().size(), 2u);
}

// Each connected drive's interrupted runs are named by the drive's name, before
// anything is chosen; another drive's are not, and a folder that records a
// write but cannot be read is named as such.
TEST_F(StartupChecksTest, InterruptedRunsAreNamedForEachConnectedDrive)
{
    addProductDrive("QUARN VESK SSD", "QV0001", 128000000000ULL);
    addProductDrive("QUARN VESK Spare", "QV0002", 128000000000ULL);
    // 09:00 UTC on 1 March 2026; the runs below are an hour apart, which gives each its own
    // folder.
    const auto march = std::chrono::sys_days{std::chrono::March / 1 / 2026} + std::chrono::hours(9);
    const fs::path spares = addInterruptedRun("QV0002", march);
    // No connected drive has this serial number, so this run must not be named.
    addInterruptedRun("QV0099", march + std::chrono::hours(1));
    const fs::path unreadable = addInterruptedRun("QV0001", march + std::chrono::hours(2));
    // The record of the write stays behind without its manifest, which makes this a folder that
    // cannot be read, not an interrupted run of QV0001.
    fs::remove(unreadable / "manifest.json");

    UpdateOrchestrator& updater = checked();

    // The whole list is compared, so a notice for QV0099 or QV0001 would fail here too.
    EXPECT_EQ(updater.interruptedRunNotices(),
        (std::vector<InterruptedRunNotice>{{"QV0002", "QUARN VESK Spare", spares}}));
    EXPECT_TRUE(containsInOrder(messages(),
        {"✓ Found 2 QUARN VESK drive(s)",
            "⚠ An earlier update of QUARN VESK Spare did not finish. Its configurations are kept in the backup "
            "folder " + spares.string()}));
    // Only the start of the warning is compared; the reason after the colon is left open.
    const auto warnings = messages("WARNING");
    EXPECT_TRUE(std::ranges::any_of(warnings, [&](const std::string& line) {
        return line.starts_with("⚠ The backup folder " + unreadable.string()
            + " records a write to a drive but cannot be read: ");
    })) << warnings.size();
    // Exactly one line, the spare drive's: neither the unknown drive's run nor the unreadable
    // folder may be reported this way.
    EXPECT_EQ(std::ranges::count_if(messages(), [](const std::string& line) {
        return line.find("did not finish") != std::string::npos;
    }), 1);
}

TEST_F(StartupChecksTest, NoDriveAtAllIsNoDriveDetected)
{
    // The Mac has only its internal boot disk here, which must be offered neither as a target nor
    // for recovery.
    UpdateOrchestrator& updater = checked();

    ASSERT_TRUE(updater.error());
    EXPECT_EQ(updater.error()->errorCase(), UpdateError::Case::noDriveDetected);
    EXPECT_FALSE(updater.recoveryMode());
    EXPECT_EQ(updater.currentPhase(), UpdatePhase::idle());
    EXPECT_TRUE(containsInOrder(messages(),
        afterSystemChecks({"⚠ No QUARN VESK partitions found. Scanning for external drives...",
            "❌ Startup check failed: No QUARN VESK USB drive detected"})));
}

TEST_F(StartupChecksTest, OneBlankDriveWaitsForTheUsersConfirmation)
{
    // In the list of external drives the size is rounded to one decimal: 64000000000 / 2^30 is
    // 59.604..., shown as "59.6 GB".
    const std::string disk = addBlankDrive("SanDisk Extreme", "SD0001", 64000000000ULL);

    UpdateOrchestrator& updater = checked();

    EXPECT_TRUE(updater.recoveryMode());
    // An ASSERT, because front() is called on this list further down and needs an element.
    ASSERT_EQ(updater.blankExternalDrives().size(), 1u);
    EXPECT_FALSE(updater.detectedDrive());
    EXPECT_FALSE(updater.error());
    EXPECT_TRUE(containsInOrder(messages(),
        afterSystemChecks({"⚠ No QUARN VESK partitions found. Scanning for external drives...",
            "Found 1 external drive available for imaging:", "  → SanDisk Extreme (59.6 GB) at /dev/" + disk,
            "Please confirm and select the target drive to continue."})));

    // Until this call the blank drive is only a candidate; the choice alone makes it the detected
    // drive, without new checks.
    updater.selectRecoveryDrive(updater.blankExternalDrives().front());

    ASSERT_TRUE(updater.detectedDrive());
    EXPECT_EQ(updater.detectedDrive()->physicalDiskNode, "/dev/" + disk);
    const auto lines = messages();
    // The choice must add exactly these as the last two lines, the warning about overwriting at
    // the very end.
    EXPECT_EQ(std::vector(lines.end() - 2, lines.end()),
        (std::vector<std::string>{"🔧 Recovery mode: selected SanDisk Extreme at /dev/" + disk,
            "⚠ This drive has no recognized partitions — it will be fully overwritten during update."}));
}

TEST_F(StartupChecksTest, TwoBlankDrivesAreListedWithoutRecoveryMode)
{
    const std::string first = addBlankDrive("SanDisk Extreme", "SD0001", 64000000000ULL);
    // 2^40 bytes are 1024 times 2^30, so the line below reads "1024.0 GB" and no larger unit is
    // used.
    const std::string second = addBlankDrive("Samsung T7", "ST0002", 1ULL << 40);

    UpdateOrchestrator& updater = checked();

    EXPECT_EQ(updater.multipleDrivesDetected().size(), 2u);
    // With two candidates the drives appear only among the multiple drives, so there is none to
    // confirm for recovery.
    EXPECT_TRUE(updater.blankExternalDrives().empty());
    EXPECT_FALSE(updater.recoveryMode());
    EXPECT_FALSE(updater.error());
    const auto lines = messages();
    EXPECT_TRUE(containsInOrder(lines,
        {"⚠ 2 external drives detected. QUARN VESK Updater can only update one drive at a time. Please disconnect "
         "the other drive(s) and click Rescan."}));
    EXPECT_NE(std::ranges::find(lines, "  → SanDisk Extreme (59.6 GB) at /dev/" + first), lines.end());
    EXPECT_NE(std::ranges::find(lines, "  → Samsung T7 (1024.0 GB) at /dev/" + second), lines.end());
}

TEST_F(StartupChecksTest, AnUpdaterOnAMountedVolumeStopsBeforeAnyScan)
{
    // A usable drive is connected, so finding none shows that the checks stopped before the scan.
    addProductDrive("QUARN VESK SSD", "QV0001", 128000000000ULL);
    const std::string bundle = "/Volumes/QUARN VESK Updater/QUARN VESK Updater.app";

    UpdateOrchestrator& updater = checked(bundle);

    ASSERT_TRUE(updater.error());
    EXPECT_EQ(updater.error()->errorDescription(), "Running from invalid location: " + bundle);
    EXPECT_FALSE(updater.detectedDrive());
    // The complete log is compared, not just an order of lines: one line from a later check or a
    // scan would fail the test.
    EXPECT_EQ(messages(),
        (std::vector<std::string>{"Starting application startup checks...",
            "❌ Startup check failed: Running from invalid location: " + bundle}));
}

TEST_F(StartupChecksTest, ASystemBeforeVersion14IsTooOld)
{
    // The version is changed in the sandbox's description and in the property list that
    // environment() names, so that both tell the same.
    change([](platform::Sandbox& sandbox) {
        sandbox.description().system.productVersion = "13.6";
        sandbox.save();
    });
    {
        // The inner scope closes the file, and so writes it out, before the checks read it.
        std::ofstream plist(root() / "System/Library/CoreServices/SystemVersion.plist");
        plist << plist::toXmlPlist({{"ProductVersion", "13.6"}, {"ProductBuildVersion", "22G120"}});
    }
    addProductDrive("QUARN VESK SSD", "QV0001", 128000000000ULL);

    UpdateOrchestrator& updater = checked();

    ASSERT_TRUE(updater.error());
    // The error shows the version as the file has it, "13.6", while the log line below fills it up
    // to "13.6.0".
    EXPECT_EQ(updater.error()->errorDescription(), "macOS 14.0+ required (currently Version 13.6 (Build 22G120))");
    EXPECT_FALSE(updater.detectedDrive());
    EXPECT_EQ(messages(),
        (std::vector<std::string>{"Starting application startup checks...", "✓ Application location verified",
            "✓ macOS 13.6.0 (22G120)",
            "❌ Startup check failed: macOS 14.0+ required (currently Version 13.6 (Build 22G120))"}));
}

TEST_F(StartupChecksTest, RescanEmptiesTheOnScreenLogButNotTheFile)
{
    addProductDrive("QUARN VESK SSD", "QV0001", 128000000000ULL);
    UpdateOrchestrator& updater = checked();
    const std::size_t firstChecksLines = logStore.logLines().size();

    awaitStartupChecks([&] {
        // What follows runs before awaitStartupChecks() enters its event loop, so it sees the
        // state that rescan() itself leaves behind.
        updater.rescan();
        EXPECT_EQ(updater.currentPhase(), UpdatePhase::startupChecks());
        EXPECT_FALSE(updater.detectedDrive()); // forgotten until the new checks find it
    });

    EXPECT_TRUE(updater.detectedDrive());
    EXPECT_EQ(messages().front(), "Starting application startup checks...");
    // The second checks log as many lines as the first. If those were 8, the store would hold 8
    // again, and not 16, while the file holds all 16.
    EXPECT_EQ(logStore.logLines().size(), firstChecksLines);
    EXPECT_EQ(logFileLines(2 * firstChecksLines).size(), 2 * firstChecksLines);
}

// What is at the cache folder's place when the user clears the cache.
enum class CacheFolder { withAnImage, missing, plainFile };

// A missing folder counts as cleared, since nothing is left in it; only a plain file in its place
// makes clearing fail.
struct ClearCacheCase {
    const char* name;
    CacheFolder folder;
    bool cleared;
};

class ClearCacheTest : public StartupChecksTest, public ::testing::WithParamInterface<ClearCacheCase> {};

TEST_P(ClearCacheTest, TellsTheWindowOnlyWhenTheCacheIsEmpty)
{
    const ClearCacheCase& c = GetParam();
    if (c.folder == CacheFolder::withAnImage) {
        fs::create_directories(cacheFolder());
        std::ofstream(cacheFolder() / "QUARN_Tessel.dmg") << "old image";
    } else if (c.folder == CacheFolder::plainFile) {
        // cacheFolder() ends in "/", so its first parent_path() is ".../tmp/QUARN_TESSEL_Updater"
        // and the second ".../tmp", the folder that must exist before the file can be written.
        fs::create_directories(cacheFolder().parent_path().parent_path());
        std::ofstream(cacheFolder().parent_path()) << "not a folder"; // the folder's name, without its "/"
    }
    UpdateOrchestrator& updater = makeOrchestrator(environment());
    AppState appState;
    // Taken before the call, so that the wait for the failure below is met only by a newly logged
    // line.
    const std::size_t linesBefore = logStore.logLines().size();

    updater.clearCache(&appState);

    if (c.cleared) {
        // The result arrives through the main thread's events, so they are run until the window's
        // flag is set; only then is the log read.
        ASSERT_TRUE(processEventsUntil(appState, [&] { return appState.showingCacheCleared(); }));
        EXPECT_EQ(messages().back(), "Download cache cleared");
        EXPECT_FALSE(fs::exists(cacheFolder() / "QUARN_Tessel.dmg"));
        return;
    }
    const auto failureLogged = [&] {
        const auto lines = allMessages();
        return lines.size() > linesBefore && lines.back().starts_with("[WARNING] ⚠ Download cache not cleared: ");
    };
    ASSERT_TRUE(processEventsUntil(logStore, failureLogged));
    // The notice would have been raised in the same main-thread task as the line.
    EXPECT_FALSE(appState.showingCacheCleared());
    const auto lines = allMessages();
    // The failure line contains "cache not cleared", so it does not match; this looks for the
    // success message alone.
    EXPECT_TRUE(std::ranges::none_of(lines, [](const std::string& line) { return line.ends_with("cache cleared"); }));
    // The failed attempt must leave the file in the folder's place untouched as a file.
    EXPECT_TRUE(fs::is_regular_file(cacheFolder().parent_path()));
}

INSTANTIATE_TEST_SUITE_P(CacheFolder, ClearCacheTest,
    ::testing::Values(ClearCacheCase{"WithAnImage", CacheFolder::withAnImage, true},
        ClearCacheCase{"Missing", CacheFolder::missing, true},
        ClearCacheCase{"PlainFile", CacheFolder::plainFile, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quarn::updater
