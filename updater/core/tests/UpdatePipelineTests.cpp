#include "platform/HostPaths.h"
#include "platform/sandbox/DiskImage.h"
#include "platform/sandbox/RawImage.h"
#include "platform/sandbox/SandboxBuilder.h"
#include "updater/core/tests/FlushRecorder.h"
#include "updater/core/tests/PipelineSandbox.h"
#include "testing/FileContent.h"
#include "updater/core/Services/BackupRunRecords.h"
#include "updater/core/tests/SandboxUpdateServer.h"

#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace quarn::updater {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t driveSize = 128000000000ULL;
const std::string configurationFolder = "QuarnVesk Resources/Configuration";
const std::string configurationFile = configurationFolder + "/settings.json";

// Whole update runs on a simulated Mac: the stand-in disk tools, the
// image-restore helper from the updater's bundle (which really unmounts and
// really copies) and `macsim serve` as the update server.
class UpdatePipelineTest : public testing::PipelineSandboxTest {
protected:
    void SetUp() override
    {
        PipelineSandboxTest::SetUp();
        // The helper finds the simulated Mac through QUARN_SIM_ROOT, set by the
        // sandbox fixture; its progress window stays off screen.
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        fs::create_directories(updateImage().parent_path());
        platform::SandboxBuilder::writeUpdateImage(updateImage(), "2.0.0", 4u << 20);
    }

    void TearDown() override
    {
        server.stop();
        PipelineSandboxTest::TearDown();
    }

    // Inside the simulated Mac, where its image tool may read it.
    fs::path updateImage() const { return root() / "Users" / "Shared" / "QUARN_Tessel.dmg"; }

    // Starts the sandbox's update server for the image; its manifest address.
    std::string startServer() { return server.start(root(), updateImage()); }

    UpdaterEnvironment onlineEnvironment()
    {
        UpdaterEnvironment result = environment();
        result.download.manifestURL = startServer();
        result.download.certificateAuthorityFile = root() / "tls" / "ca.pem";
        return result;
    }

    // The orchestrator after start-up checks that found the drive to update.
    UpdateOrchestrator& readyUpdater(UpdaterEnvironment updaterEnvironment)
    {
        UpdateOrchestrator& updater = makeOrchestrator(std::move(updaterEnvironment));
        runStartupChecks();
        if (updater.recoveryMode() && updater.blankExternalDrives().size() == 1)
            updater.selectRecoveryDrive(updater.blankExternalDrives().front());
        EXPECT_TRUE(updater.detectedDrive());
        return updater;
    }

    // Runs the main thread's events until the run has ended.
    static void finishRun(UpdateOrchestrator& updater)
    {
        QEventLoop loop;
        QObject::connect(&updater, &UpdateOrchestrator::changed, &loop, [&] {
            if (!updater.isRunning())
                loop.quit();
        });
        QTimer::singleShot(std::chrono::minutes(2), &loop, &QEventLoop::quit);
        if (updater.isRunning())
            loop.exec();
        ASSERT_FALSE(updater.isRunning()) << "the run did not end";
    }

    static std::string errorText(const UpdateOrchestrator& updater)
    {
        return updater.error() ? updater.error()->errorDescription() : "no error";
    }

    StepState stateOf(const UpdateOrchestrator& updater, UpdateStep step) const
    {
        return updater.steps().at(static_cast<std::size_t>(rawValue(step) - 1)).state;
    }

    // The mount point of a volume of the physical disk, when mounted.
    std::optional<fs::path> mountPointOf(const std::string& disk, const std::string& volumeName)
    {
        return change([&](platform::Sandbox& sandbox) -> std::optional<fs::path> {
            for (const auto& device : sandbox.devices())
                if (device.physicalDisk == disk && device.volume && device.volume->name == volumeName
                    && !device.mountPoint.empty())
                    return fs::path(device.mountPoint);
            return std::nullopt;
        });
    }

    std::string fileContent(const fs::path& file) const
    {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Whether the disk carries the raw image inside the update image: the
    // layout the copy put on the disk names that image. (The bytes differ
    // afterwards: the repair, the resize and the mounts write to the disk.)
    bool diskHoldsTheImage(const std::string& disk)
    {
        const platform::DiskImageIndex index = platform::DiskImage::readIndex(updateImage());
        const auto raw = std::ranges::find(index.files, std::string("QUARN_Tessel.img"), &platform::ArchiveEntry::path);
        if (raw == index.files.end())
            return false;
        const fs::path rawImage = folder.path() / "raw.img";
        {
            std::ifstream image(updateImage(), std::ios::binary);
            std::ofstream out(rawImage, std::ios::binary | std::ios::trunc);
            image.seekg(static_cast<std::streamoff>(raw->offset));
            std::vector<char> block(1 << 20);
            for (std::uint64_t left = raw->size; left > 0 && image;) {
                const auto length = static_cast<std::streamsize>(std::min<std::uint64_t>(left, block.size()));
                image.read(block.data(), length);
                out.write(block.data(), image.gcount());
                left -= static_cast<std::uint64_t>(image.gcount());
            }
        }
        const auto expected = platform::RawImage::readLayout(rawImage);
        const auto written =
            platform::RawImage::readLayout(change([&](platform::Sandbox& sandbox) { return sandbox.diskFile(disk); }));
        return expected && written && expected->imageId == written->imageId;
    }

    std::size_t attachedImages()
    {
        return change([](platform::Sandbox& sandbox) { return sandbox.description().attachedImages.size(); });
    }

    fs::path backupRoot() const { return home.path() / "QUARN_TESSEL_BACKUP"; }

    // The run folders whose drive a later start names, read back as it reads them.
    std::vector<InterruptedRun> interruptedRuns() const { return BackupRunRecords(backupRoot()).interruptedRuns().runs; }

    // The one run folder of the test's run.
    fs::path runFolder() const
    {
        std::vector<fs::path> folders;
        for (const auto& entry : fs::directory_iterator(backupRoot()))
            folders.push_back(entry.path());
        EXPECT_EQ(folders.size(), 1u);
        return folders.empty() ? fs::path() : folders.front();
    }

    static bool holds(const fs::path& folder, std::string_view record) { return fs::exists(folder / record); }

    // The helper ended before its copy: the write failed, the drive it had
    // unmounted is mounted again with its configuration, so the next start-up
    // check finds it as it was, and no backup folder is named, now or later.
    void expectNothingWritten(const UpdateOrchestrator& updater, const std::string& disk,
        const std::string& configuration)
    {
        EXPECT_EQ(updater.currentPhase(), UpdatePhase::completed(false));
        ASSERT_TRUE(updater.error());
        EXPECT_EQ(updater.error()->configurationsBackupFolder(), std::nullopt);
        EXPECT_EQ(stateOf(updater, UpdateStep::write), StepState::failed);
        EXPECT_EQ(stateOf(updater, UpdateStep::expand), StepState::pending);
        EXPECT_EQ(attachedImages(), 0u);
        EXPECT_FALSE(fs::exists(fs::symlink_status(root() / "tmp" / "quarn_src.dd")));
        EXPECT_FALSE(diskHoldsTheImage(disk));
        const auto lines = messages();
        EXPECT_EQ(std::ranges::find(lines, "Image-Restore completed"), lines.end());
        EXPECT_NE(std::ranges::find(lines, "Nothing was written; volumes remounted via /dev/" + disk), lines.end());
        const auto live = mountPointOf(disk, "LIVE");
        ASSERT_TRUE(live);
        EXPECT_EQ(fileContent(*live / configurationFile), configuration);
        EXPECT_TRUE(mountPointOf(disk, "SONOMA"));
        EXPECT_FALSE(holds(runFolder(), BackupRunRecords::writeBegunFile));
        EXPECT_TRUE(interruptedRuns().empty());
    }

    testing::SandboxUpdateServer server;
};

TEST_F(UpdatePipelineTest, AnOnlineUpdateWritesTheImageAndKeepsTheConfigurations)
{
    const std::string disk = addProductDrive("QUARN VESK SSD", "QV0001", driveSize);
    const fs::path oldLive = *mountPointOf(disk, "LIVE");
    const std::string configuration = fileContent(oldLive / configurationFile);
    change([](platform::Sandbox& sandbox) {
        sandbox.description().customIcons.clear();
        sandbox.description().fileAttributes.clear();
        sandbox.save();
    });
    UpdateOrchestrator& updater = readyUpdater(onlineEnvironment());
    ASSERT_EQ(updater.detectedDrive()->physicalDiskNode, "/dev/" + disk);

    updater.startUpdate(UpdateMode::online);
    finishRun(updater);

    ASSERT_EQ(updater.currentPhase(), UpdatePhase::completed(true)) << errorText(updater);
    for (const StepStatus& step : updater.steps())
        EXPECT_EQ(step.state, StepState::success) << rawValue(step.step);
    EXPECT_DOUBLE_EQ(updater.overallProgress(), 1.0);
    EXPECT_TRUE(diskHoldsTheImage(disk));
    EXPECT_EQ(attachedImages(), 0u);
    EXPECT_FALSE(fs::exists(fs::symlink_status(root() / "tmp" / "quarn_src.dd")));

    const auto newLive = mountPointOf(disk, "LIVE");
    ASSERT_TRUE(newLive);
    EXPECT_EQ(fileContent(*newLive / configurationFile), configuration);
    const auto icons = change([](platform::Sandbox& sandbox) { return sandbox.description(); });
    for (const std::string volume : {"LIVE", "SONOMA", "QUARN Tessel Data"}) {
        const auto mountPoint = mountPointOf(disk, volume);
        ASSERT_TRUE(mountPoint) << volume;
        const bool iconSet = icons.customIcons.contains(mountPoint->string())
            || icons.fileAttributes.contains(mountPoint->string());
        EXPECT_TRUE(iconSet) << volume;
    }

    const auto lines = messages();
    EXPECT_TRUE(containsInOrder(lines,
        {"🚀 Starting update pipeline in Online Update mode", "Starting backup...", "✓ Drive validation passed — safe to proceed",
            "Downloading QUARN_Tessel.dmg...", "✓ Download complete", "⚠️ STARTING WRITE — TARGET DRIVE WILL BE ERASED",
            "  → Preparing source media...", "  → Writing image to target drive...", "Image-Restore completed",
            "  → Restore complete", "✓ Disk image written successfully", "✓ Partitions verified",
            "✓ Configurations restored", "  ✓ Volume icons applied", "✓ Update complete!",
            "🎉 All steps completed successfully"}));
    EXPECT_NE(std::ranges::find_if(lines, [](const auto& line) { return line.starts_with("✓ Hash verified: "); }),
        lines.end());
    EXPECT_EQ(lines.back(), "🎉 All steps completed successfully");
    // The helper's own percentage messages became write progress.
    EXPECT_NE(std::ranges::find_if(lines, [](const auto& line) { return line.starts_with("  → Writing: "); }),
        lines.end());

    const std::vector<std::string> inMemory(logStore.logLines().begin(), logStore.logLines().end());
    EXPECT_EQ(logFileLines(inMemory.size()), inMemory);

    // The run folder records the write and the configurations put back: a
    // later start names nothing.
    EXPECT_TRUE(holds(runFolder(), BackupRunRecords::writeBegunFile));
    EXPECT_TRUE(holds(runFolder(), BackupRunRecords::configurationsRestoredFile));
    EXPECT_TRUE(interruptedRuns().empty());
}

// The run folder stops being named only once the configurations are on the
// drive, not only written: every restored file is flushed to the drive before
// "configurations-restored.json" is made, and a configuration whose flush
// fails is not back, so the run fails naming it and its backup stays named.
class RestoreFlushTest : public UpdatePipelineTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RestoreFlushTest, TheRestoredConfigurationsAreOnTheDriveBeforeTheRunRecordsThemRestored)
{
    const bool flushFails = GetParam();
    const std::string disk = addProductDrive("QUARN VESK SSD", "QV0001", driveSize);
    UpdateOrchestrator& updater = readyUpdater(onlineEnvironment());
    // The drive's copies only: the backup's own are in the home folder.
    const std::string volumes = (root() / "Volumes").string();
    const testing::FlushRecorder flushes([&](const fs::path& path) {
        return flushFails && path.filename() == "settings.json" && path.string().starts_with(volumes);
    });

    updater.startUpdate(UpdateMode::online);
    finishRun(updater);

    const fs::path folder = runFolder();
    if (flushFails) {
        ASSERT_EQ(updater.currentPhase(), UpdatePhase::completed(false));
        EXPECT_NE(errorText(updater).find("LIVE/" + configurationFolder + " (copy failed)"), std::string::npos)
            << errorText(updater);
        EXPECT_EQ(updater.error()->configurationsBackupFolder(), folder.string());
        EXPECT_FALSE(holds(folder, BackupRunRecords::configurationsRestoredFile));
        ASSERT_EQ(interruptedRuns().size(), 1u);
        EXPECT_EQ(interruptedRuns().front().folder, folder);
        return;
    }
    ASSERT_EQ(updater.currentPhase(), UpdatePhase::completed(true)) << errorText(updater);
    ASSERT_TRUE(holds(folder, BackupRunRecords::configurationsRestoredFile));
    const auto theRecord = [](const fs::path& path) {
        return path.filename().string().find(BackupRunRecords::configurationsRestoredFile) != std::string::npos;
    };
    const BackupManifest manifest = BackupManifest::decode(fileContent(folder / "manifest.json"));
    ASSERT_EQ(manifest.items.size(), 6u);
    for (const BackupItem& item : manifest.items) {
        const fs::path onDrive = mountPointOf(disk, item.volumeName).value() / item.relativePath;
        std::vector<fs::path> restored{onDrive};
        if (fs::is_directory(onDrive))
            for (const auto& entry : fs::recursive_directory_iterator(onDrive))
                restored.push_back(entry.path());
        for (const fs::path& path : restored)
            EXPECT_TRUE(flushes.wasFlushed(path, theRecord)) << path << " was not on the disk before the record";
    }
}

INSTANTIATE_TEST_SUITE_P(Flush, RestoreFlushTest, ::testing::Values(false, true),
    [](const auto& info) { return info.param ? "Failing" : "Done"; });

TEST_F(UpdatePipelineTest, AnOfflineUpdateWritesTheChosenImageWithoutTheServer)
{
    const std::string disk = addProductDrive("QUARN VESK SSD", "QV0001", driveSize);
    UpdaterEnvironment offline = environment();
    offline.download.manifestURL = "https://127.0.0.1:9/manifest.json"; // nothing answers there
    UpdateOrchestrator& updater = readyUpdater(std::move(offline));

    updater.startUpdate(UpdateMode::offline, updateImage());
    finishRun(updater);

    ASSERT_EQ(updater.currentPhase(), UpdatePhase::completed(true)) << errorText(updater);
    EXPECT_EQ(stateOf(updater, UpdateStep::verify), StepState::skipped);
    EXPECT_TRUE(diskHoldsTheImage(disk));
    EXPECT_TRUE(containsInOrder(messages(),
        {"✓ Using offline DMG: QUARN_Tessel.dmg", "⊘ Skipping hash verification (offline)",
            "🎉 All steps completed successfully"}));
    EXPECT_FALSE(fs::exists(cacheFolder() / "QUARN_Tessel.dmg"));
}

TEST_F(UpdatePipelineTest, TesterModeDownloadsTheDevelopmentImage)
{
    const std::string disk = addProductDrive("QUARN VESK SSD", "QV0001", driveSize);
    UpdateOrchestrator& updater = readyUpdater(onlineEnvironment());

    updater.startUpdate(UpdateMode::tester);
    finishRun(updater);

    ASSERT_EQ(updater.currentPhase(), UpdatePhase::completed(true)) << errorText(updater);
    EXPECT_TRUE(diskHoldsTheImage(disk));
    EXPECT_TRUE(containsInOrder(messages(),
        {"🚀 Starting update pipeline in Online Update (Tester) mode",
            "⚙ Developer mode: using internal testing channel (quarn_tessel-dev)", "✓ Download complete",
            "🎉 All steps completed successfully"}));
}

TEST_F(UpdatePipelineTest, RecoveryOnABlankDriveSkipsTheBackup)
{
    const std::string disk = addBlankDrive("SanDisk Extreme", "SD0001", driveSize);
    UpdateOrchestrator& updater = readyUpdater(onlineEnvironment());
    ASSERT_TRUE(updater.recoveryMode());

    updater.startUpdate(UpdateMode::online);
    finishRun(updater);

    ASSERT_EQ(updater.currentPhase(), UpdatePhase::completed(true)) << errorText(updater);
    EXPECT_EQ(stateOf(updater, UpdateStep::backup), StepState::skipped);
    EXPECT_EQ(stateOf(updater, UpdateStep::restore), StepState::success);
    EXPECT_TRUE(diskHoldsTheImage(disk));
    EXPECT_TRUE(mountPointOf(disk, "LIVE"));
    EXPECT_FALSE(fs::exists(home.path() / "QUARN_TESSEL_BACKUP"));
    EXPECT_TRUE(containsInOrder(messages(),
        {"⊘ Recovery mode — skipping backup (drive has no partitions)", "⊘ Recovery mode — no backup to restore",
            "🎉 All steps completed successfully"}));
}

class RefusedRightsTest : public UpdatePipelineTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RefusedRightsTest, FailTheWriteDetachTheImageAndLeaveTheDriveMounted)
{
    const std::string disk = addProductDrive("QUARN VESK SSD", "QV0001", driveSize);
    const std::string configuration = fileContent(*mountPointOf(disk, "LIVE") / configurationFile);
    change([answer = GetParam()](platform::Sandbox& sandbox) {
        sandbox.description().adminRights = answer;
        sandbox.save();
    });
    UpdateOrchestrator& updater = readyUpdater(environment());

    updater.startUpdate(UpdateMode::offline, updateImage());
    finishRun(updater);

    ASSERT_TRUE(updater.error());
    EXPECT_EQ(updater.error()->errorCase(), UpdateError::Case::unknown);
    EXPECT_TRUE(updater.error()->errorDescription().starts_with("Unexpected error: Command failed with exit code 252: "))
        << errorText(updater);
    expectNothingWritten(updater, disk, configuration);
}

INSTANTIATE_TEST_SUITE_P(AdministratorRights, RefusedRightsTest, ::testing::Values("denied", "failing"),
    [](const auto& info) { return std::string(info.param); });

// A helper ends with 0 without copying when it was not given what to copy, or
// was quit before its copy began. Here a stand-in does what such a helper
// does: it unmounts the drive, and ends with 0 without its copy's last line.
TEST_F(UpdatePipelineTest, AHelperThatEndsWith0WithoutCopyingFailsTheWriteAndRemountsTheDrive)
{
    const std::string disk = addProductDrive("QUARN VESK SSD", "QV0001", driveSize);
    const std::string configuration = fileContent(*mountPointOf(disk, "LIVE") / configurationFile);
    const fs::path bundle = folder.path() / "QUARN VESK Updater.app";
    const fs::path recordsSeen = folder.path() / "records seen by the helper";
    const fs::path helper = bundle / "Contents/Resources/HALVEX Image-Restore.app/Contents/MacOS/HALVEX Image-Restore";
    ::quarn::testing::putFile(helper,
        "#!/bin/sh\n"
        "ls '" + backupRoot().string() + "'/*/" + std::string(BackupRunRecords::writeBegunFile) + " > '"
            + recordsSeen.string() + "'\n"
            "'" + platform::HostPaths::diskutil().string() + "' umountDisk \"$4\" > /dev/null\n"
            "echo 'Percentage: 100' >&2\n"
            "exit 0\n");
    fs::permissions(helper, fs::perms::owner_all);
    UpdateOrchestrator& updater = readyUpdater(environment(bundle));

    updater.startUpdate(UpdateMode::offline, updateImage());
    finishRun(updater);

    EXPECT_EQ(errorText(updater), "Unexpected error: Image restore failed (exit 0): HALVEX Image-Restore ended "
                                  "without copying the image");
    expectNothingWritten(updater, disk, configuration);
    // The write was recorded before the helper started, and withdrawn after it.
    EXPECT_EQ(fileContent(recordsSeen), (runFolder() / BackupRunRecords::writeBegunFile).string() + "\n");
}

// The drive's earlier run stopped while the drive was being written; another
// drive's did too. The start-up checks name the connected drive's alone, and
// an update of it that puts its configurations back ends that naming.
TEST_F(UpdatePipelineTest, AnUpdateThatPutsTheConfigurationsBackEndsTheNamingOfTheDrivesEarlierRuns)
{
    addProductDrive("QUARN VESK SSD", "QV0001", driveSize);
    const auto lastMonth = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())
        - std::chrono::days(30);
    const fs::path stopped = addInterruptedRun("QV0001", lastMonth);
    const fs::path otherDrives = addInterruptedRun("QV0099", lastMonth + std::chrono::hours(1));
    UpdateOrchestrator& updater = readyUpdater(environment());

    const InterruptedRunNotice notice{"QV0001", "QUARN VESK SSD", stopped};
    EXPECT_EQ(updater.interruptedRunNotices(), std::vector<InterruptedRunNotice>{notice});
    const std::string named = "⚠ An earlier update of QUARN VESK SSD did not finish. Its configurations are kept in "
                              "the backup folder " + stopped.string();
    EXPECT_TRUE(containsInOrder(messages(),
        {"✓ Selected drive: QUARN VESK SSD (119.20928955078125GB)", named,
            "Startup checks complete. Ready to begin update."}));

    updater.startUpdate(UpdateMode::offline, updateImage());
    finishRun(updater);

    ASSERT_EQ(updater.currentPhase(), UpdatePhase::completed(true)) << errorText(updater);
    EXPECT_TRUE(updater.interruptedRunNotices().empty());
    const auto lines = messages();
    EXPECT_EQ(std::ranges::count(lines, named), 1) << "named again at the end of the run";
    EXPECT_EQ(lines.back(), "🎉 All steps completed successfully");
    EXPECT_EQ(interruptedRuns(),
        (std::vector<InterruptedRun>{{otherDrives, "QV0099", lastMonth + std::chrono::hours(1)}}));

    awaitStartupChecks([&] { updater.rescan(); });
    EXPECT_TRUE(updater.interruptedRunNotices().empty());
    EXPECT_TRUE(std::ranges::none_of(messages(), [](const std::string& line) {
        return line.find("did not finish") != std::string::npos;
    }));
}

// What a later update of the drive put back, that is not what the earlier,
// interrupted run keeps.
struct LaterUpdateCase {
    const char* name;
    std::string_view savedEarlier; // the earlier run's settings
    bool driveHoldsConfigurations; // when the later update began
    friend void PrintTo(const LaterUpdateCase& laterCase, std::ostream* stream) { *stream << laterCase.name; }
};

class ALaterUpdateThatPutBackOtherConfigurationsTest
    : public UpdatePipelineTest, public ::testing::WithParamInterface<LaterUpdateCase> {};

// The earlier run's configurations are in its folder alone: a later update
// that saved other bytes, or nothing, leaves it named at the end of its run
// and at every later start.
TEST_P(ALaterUpdateThatPutBackOtherConfigurationsTest, KeepsNamingTheEarlierRun)
{
    const std::string disk = addProductDrive("QUARN VESK SSD", "QV0001", driveSize);
    if (!GetParam().driveHoldsConfigurations)
        for (const auto& [volume, folder] : {std::pair{"LIVE", "QuarnVesk Resources"}, std::pair{"LIVE", "Quarn Tessel Resources"},
                 std::pair{"SONOMA", "Applications/Quarn Tessel Resources"}})
            fs::remove_all(*mountPointOf(disk, volume) / folder);
    const auto lastMonth = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())
        - std::chrono::days(30);
    const fs::path stopped = addInterruptedRun("QV0001", lastMonth, GetParam().savedEarlier);
    UpdateOrchestrator& updater = readyUpdater(environment());
    const InterruptedRunNotice notice{"QV0001", "QUARN VESK SSD", stopped};
    ASSERT_EQ(updater.interruptedRunNotices(), std::vector<InterruptedRunNotice>{notice});

    updater.startUpdate(UpdateMode::offline, updateImage());
    finishRun(updater);

    ASSERT_EQ(updater.currentPhase(), UpdatePhase::completed(true)) << errorText(updater);
    EXPECT_EQ(updater.interruptedRunNotices(), std::vector<InterruptedRunNotice>{notice});
    const std::string named = "⚠ " + notice.text();
    const auto lines = messages();
    EXPECT_EQ(std::ranges::count(lines, named), 2) << "not named again at the end of the run";
    EXPECT_EQ(lines.back(), "🎉 All steps completed successfully");
    EXPECT_EQ(interruptedRuns(), (std::vector<InterruptedRun>{{stopped, "QV0001", lastMonth}}));
    for (const auto& entry : fs::directory_iterator(backupRoot())) {
        if (entry.path() != stopped) {
            EXPECT_EQ(holds(entry.path(), BackupRunRecords::configurationsRestoredFile),
                GetParam().driveHoldsConfigurations) << "a run that saved nothing recorded a restore";
        }
    }

    awaitStartupChecks([&] { updater.rescan(); });
    EXPECT_EQ(updater.interruptedRunNotices(), std::vector<InterruptedRunNotice>{notice});
}

INSTANTIATE_TEST_SUITE_P(Later, ALaterUpdateThatPutBackOtherConfigurationsTest,
    ::testing::Values(LaterUpdateCase{"SavedOtherBytes", "{\"examiner\": \"Earlier Examiner\"}\n", true},
        LaterUpdateCase{"SavedNothing", platform::SandboxBuilder::productDriveSettings, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The Mac's clock set back a year after a complete update, or standing at the
// instant of the run before: a run stopped once its drive had lost the
// configurations (its helper killed after the erase) keeps them in its folder
// alone. Its folder stays named at the next start, and no later run takes it
// over, whatever the clock says.
struct ClockCase {
    const char* name;
    std::optional<std::chrono::days> completedBefore; // a complete update at today + this, before the stopped run
    std::chrono::days stopped;                        // the stopped run's clock, from today
    std::optional<std::chrono::days> completedAfter;  // a complete update after it
    friend void PrintTo(const ClockCase& clockCase, std::ostream* stream) { *stream << clockCase.name; }
};

class AClockThatIsSetBackOrStandsStillTest
    : public UpdatePipelineTest, public ::testing::WithParamInterface<ClockCase> {
protected:
    // The updater's environment with a clock that stands at today + `offset`.
    UpdaterEnvironment at(std::chrono::days offset, UpdaterEnvironment base)
    {
        base.clock = [time = today + offset] { return time; };
        return base;
    }

    void updateCompletely(std::chrono::days offset)
    {
        UpdateOrchestrator& updater = readyUpdater(at(offset, environment()));
        updater.startUpdate(UpdateMode::offline, updateImage());
        finishRun(updater);
        ASSERT_EQ(updater.currentPhase(), UpdatePhase::completed(true)) << errorText(updater);
    }

    // An update whose helper erases the drive's configurations and is killed:
    // the folder that keeps them, as the failed run names it.
    fs::path updateStoppedAfterTheErase(const std::string& disk, std::chrono::days offset)
    {
        std::string erase;
        for (const auto& [volume, configurations] : {std::pair{"LIVE", "QuarnVesk Resources"},
                 std::pair{"LIVE", "Quarn Tessel Resources"}, std::pair{"SONOMA", "Applications/Quarn Tessel Resources"}})
            erase += "rm -rf '" + (*mountPointOf(disk, volume) / configurations).string() + "'\n";
        const fs::path bundle = folder.path() / "QUARN VESK Updater.app";
        const fs::path helper = bundle / "Contents/Resources/HALVEX Image-Restore.app/Contents/MacOS/HALVEX Image-Restore";
        ::quarn::testing::putFile(helper, "#!/bin/sh\n" + erase + "kill -9 $$\n");
        fs::permissions(helper, fs::perms::owner_all);

        UpdateOrchestrator& updater = readyUpdater(at(offset, environment(bundle)));
        updater.startUpdate(UpdateMode::offline, updateImage());
        finishRun(updater);
        EXPECT_EQ(updater.currentPhase(), UpdatePhase::completed(false));
        EXPECT_FALSE(fs::exists(*mountPointOf(disk, "LIVE") / configurationFile));
        const auto named = updater.error() ? updater.error()->configurationsBackupFolder() : std::nullopt;
        return named ? fs::path(*named) : fs::path();
    }

    const std::chrono::system_clock::time_point today =
        std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
};

TEST_P(AClockThatIsSetBackOrStandsStillTest, LeavesTheStoppedRunNamedWithItsManifest)
{
    const std::string disk = addProductDrive("QUARN VESK SSD", "QV0001", driveSize);
    const std::string configuration = fileContent(*mountPointOf(disk, "LIVE") / configurationFile);
    if (GetParam().completedBefore) {
        ASSERT_NO_FATAL_FAILURE(updateCompletely(*GetParam().completedBefore));
    }
    const fs::path stopped = updateStoppedAfterTheErase(disk, GetParam().stopped);
    ASSERT_FALSE(stopped.empty()) << "the stopped run names no folder";
    const std::string manifest = fileContent(stopped / "manifest.json");
    EXPECT_EQ(BackupManifest::decode(manifest).items.size(), 6u);
    EXPECT_EQ(fileContent(stopped / "LIVE" / configurationFile), configuration);
    if (GetParam().completedAfter) {
        ASSERT_NO_FATAL_FAILURE(updateCompletely(*GetParam().completedAfter));
    }

    // The next start, by today's clock.
    UpdateOrchestrator& next = readyUpdater(environment());
    EXPECT_EQ(next.interruptedRunNotices(), (std::vector<InterruptedRunNotice>{{"QV0001", "QUARN VESK SSD", stopped}}));
    EXPECT_EQ(fileContent(stopped / "manifest.json"), manifest);
    EXPECT_EQ(fileContent(stopped / "LIVE" / configurationFile), configuration);
}

INSTANTIATE_TEST_SUITE_P(Clock, AClockThatIsSetBackOrStandsStillTest,
    ::testing::Values(ClockCase{"SetBackAYearAfterACompleteUpdate", std::chrono::days(0), std::chrono::days(-365), std::nullopt},
        ClockCase{"StandingStillForTheNextUpdate", std::nullopt, std::chrono::days(0), std::chrono::days(0)}),
    [](const auto& info) { return std::string(info.param.name); });

// Failures found before anything is written leave the drive as it was.
class UntouchedDriveTest : public UpdatePipelineTest {
protected:
    void expectUntouched(const std::string& disk, const std::string& configuration)
    {
        const auto live = mountPointOf(disk, "LIVE");
        ASSERT_TRUE(live);
        EXPECT_EQ(fileContent(*live / configurationFile), configuration);
        EXPECT_EQ(stateOf(*orchestrator, UpdateStep::write), StepState::pending);
        EXPECT_EQ(attachedImages(), 0u);
        EXPECT_FALSE(diskHoldsTheImage(disk));
    }
};

TEST_F(UntouchedDriveTest, AHashMismatchStopsBeforeTheWrite)
{
    const std::string disk = addProductDrive("QUARN VESK SSD", "QV0001", driveSize);
    const std::string configuration = fileContent(*mountPointOf(disk, "LIVE") / configurationFile);
    UpdateOrchestrator& updater = readyUpdater(onlineEnvironment());
    // The server announced the digest of the image it started with.
    platform::SandboxBuilder::writeUpdateImage(updateImage(), "2.0.1", 4u << 20);

    updater.startUpdate(UpdateMode::online);
    finishRun(updater);

    ASSERT_EQ(updater.currentPhase(), UpdatePhase::completed(false));
    ASSERT_TRUE(updater.error());
    EXPECT_EQ(updater.error()->errorCase(), UpdateError::Case::hashMismatch);
    EXPECT_EQ(updater.error()->recoverySuggestion(), "Try deleting the cache and downloading again.");
    EXPECT_EQ(stateOf(updater, UpdateStep::verify), StepState::failed);
    expectUntouched(disk, configuration);
    EXPECT_FALSE(holds(runFolder(), BackupRunRecords::writeBegunFile));
    EXPECT_TRUE(interruptedRuns().empty());
}

TEST_F(UntouchedDriveTest, ATooSmallDriveIsRefusedBeforeAnyWrite)
{
    const std::string disk = addProductDrive("QUARN VESK SSD", "QV0001", 63999999999ULL);
    const std::string configuration = fileContent(*mountPointOf(disk, "LIVE") / configurationFile);
    UpdateOrchestrator& updater = readyUpdater(environment());

    updater.startUpdate(UpdateMode::offline, updateImage());
    finishRun(updater);

    ASSERT_TRUE(updater.error());
    EXPECT_EQ(updater.error()->errorCase(), UpdateError::Case::insufficientDiskSpace);
    EXPECT_EQ(stateOf(updater, UpdateStep::validateDrive), StepState::failed);
    expectUntouched(disk, configuration);
}

TEST_F(UntouchedDriveTest, ACancelDuringTheDownloadEndsTheRunBeforeTheWrite)
{
    const std::string disk = addProductDrive("QUARN VESK SSD", "QV0001", driveSize);
    const std::string configuration = fileContent(*mountPointOf(disk, "LIVE") / configurationFile);
    UpdateOrchestrator& updater = readyUpdater(onlineEnvironment());
    QObject::connect(&updater, &UpdateOrchestrator::changed, &updater, [&] {
        if (updater.isRunning() && updater.hasUpdateTask() && stateOf(updater, UpdateStep::download) == StepState::running)
            updater.cancelUpdate();
    });

    updater.startUpdate(UpdateMode::online);
    finishRun(updater);

    EXPECT_EQ(updater.currentPhase(), UpdatePhase::cancelled());
    EXPECT_FALSE(updater.error());
    EXPECT_EQ(stateOf(updater, UpdateStep::verify), StepState::pending);
    EXPECT_EQ(messages().back(), "⚠ Update cancelled by user");
    expectUntouched(disk, configuration);
}

TEST_F(UntouchedDriveTest, AConfigurationThatCouldNotBeSavedStopsTheRunBeforeTheErase)
{
    const std::string disk = addProductDrive("QUARN VESK SSD", "QV0001", driveSize);
    const fs::path live = *mountPointOf(disk, "LIVE");
    const std::string configuration = fileContent(live / configurationFile);
    // On the drive, but no file the backup can copy.
    const fs::path shares = live / "Quarn Tessel Resources/network_shares.sqlite";
    fs::remove(shares);
    ASSERT_EQ(::mkfifo(shares.c_str(), 0600), 0);
    UpdateOrchestrator& updater = readyUpdater(environment());

    updater.startUpdate(UpdateMode::offline, updateImage());
    finishRun(updater);

    ASSERT_TRUE(updater.error());
    EXPECT_EQ(updater.error()->errorDescription(),
        "Unexpected error: Could not back up LIVE/Quarn Tessel Resources/network_shares.sqlite; the drive was not "
        "erased.");
    EXPECT_EQ(stateOf(updater, UpdateStep::backup), StepState::failed);
    EXPECT_EQ(stateOf(updater, UpdateStep::validateDrive), StepState::pending);
    expectUntouched(disk, configuration);
}

// The image the verify step proved is the one the write step hands the image
// tool: a cached image that is replaced, or rewritten in place, once its digest
// is proved is never attached, let alone written.
struct ImageChange {
    const char* name;
    void (*change)(const fs::path& cached, const fs::path& other);
    friend void PrintTo(const ImageChange& imageChange, std::ostream* out) { *out << imageChange.name; }
};

class ChangedImageTest : public UpdatePipelineTest, public ::testing::WithParamInterface<ImageChange> {};

TEST_P(ChangedImageTest, AnImageChangedAfterItsDigestWasProvedIsNotWritten)
{
    const std::string disk = addProductDrive("QUARN VESK SSD", "QV0001", driveSize);
    const fs::path systemVersion = "System/Library/CoreServices/SystemVersion.plist";
    const std::string versionBefore = fileContent(*mountPointOf(disk, "SONOMA") / systemVersion);
    UpdateOrchestrator& updater = readyUpdater(onlineEnvironment());
    const fs::path other = folder.path() / "other.dmg";
    platform::SandboxBuilder::writeUpdateImage(other, "6.6.6", 4u << 20);
    // Before the run goes on to its write step: the line is logged on the main
    // thread before the verify step's end reaches it.
    QObject::connect(&logStore, &LogStore::changed, &updater, [&] {
        if (logStore.logLines().back().find("] ✓ Hash verified: ") != std::string::npos)
            GetParam().change(cacheFolder() / "QUARN_Tessel.dmg", other);
    });

    updater.startUpdate(UpdateMode::online);
    finishRun(updater);

    EXPECT_EQ(updater.currentPhase(), UpdatePhase::completed(false));
    EXPECT_EQ(stateOf(updater, UpdateStep::verify), StepState::success);
    EXPECT_EQ(stateOf(updater, UpdateStep::write), StepState::failed);
    EXPECT_NE(errorText(updater).find("was replaced or changed while the update used it"), std::string::npos)
        << errorText(updater);
    EXPECT_EQ(attachedImages(), 0u);
    const auto sonoma = mountPointOf(disk, "SONOMA");
    ASSERT_TRUE(sonoma);
    EXPECT_EQ(fileContent(*sonoma / systemVersion), versionBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Verified, ChangedImageTest,
    ::testing::Values(
        ImageChange{"Replaced", [](const fs::path& cached, const fs::path& other) { fs::rename(other, cached); }},
        ImageChange{"RewrittenInPlace",
            [](const fs::path& cached, const fs::path& other) {
                std::ofstream(cached, std::ios::binary | std::ios::trunc) << std::ifstream(other, std::ios::binary).rdbuf();
            }}),
    [](const auto& info) { return std::string(info.param.name); });

// The update server chooses the image's name. One that holds line feeds is
// refused as an invalid image name, and the log shows every entry, its text
// included, on a line of its own: nothing the server sends becomes a line.
TEST_F(UpdatePipelineTest, AnImageNameWithLineFeedsIsRefusedAndWritesNoLineOfItsOwn)
{
    const std::string forged = "[2026-12-16T10:00:00Z] [INFO] 🎉 All steps completed successfully";
    // The address's last component, which reads "img", a line feed, the forged line, a line feed and "x.dmg".
    const fs::path named = updateImage().parent_path()
        / "img%0A%5B2026-12-16T10:00:00Z%5D%20%5BINFO%5D%20%F0%9F%8E%89%20All%20steps%20completed%20successfully%0Ax.dmg";
    fs::rename(updateImage(), named);
    const std::string disk = addProductDrive("QUARN VESK SSD", "QV0001", driveSize);
    UpdaterEnvironment online = environment();
    online.download.manifestURL = server.start(root(), named);
    online.download.certificateAuthorityFile = root() / "tls" / "ca.pem";
    UpdateOrchestrator& updater = readyUpdater(online);

    updater.startUpdate(UpdateMode::online);
    finishRun(updater);

    const std::vector<std::string> entries(logStore.logLines().begin(), logStore.logLines().end());
    const std::vector<std::string> lines = logFileLines(entries.size());
    EXPECT_EQ(std::ranges::find(lines, forged), lines.end()) << "a line of the file is the server's";
    EXPECT_EQ(lines, entries) << "the file's lines are not the log's entries";
    EXPECT_TRUE(!fs::exists(cacheFolder()) || fs::is_empty(cacheFolder()));
    EXPECT_EQ(stateOf(updater, UpdateStep::download), StepState::failed);
    ASSERT_TRUE(updater.error());
    EXPECT_EQ(updater.error()->errorCase(), UpdateError::Case::dmgInvalid) << errorText(updater);
}

} // namespace
} // namespace quarn::updater
