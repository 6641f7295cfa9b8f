// The updater driven through its window on simulated Macs whose drive's
// volumes change under it: one unmounted and mounted again while the backup
// copies, one ejected while the restore puts the configurations back, one
// renamed before the update, another drive's volume mounted in the place of
// the drive's own, configurations reached through links into other volumes.
// Each run ends with every configuration on the drive, or stops before the
// erase with the drive as it was, and never touches another drive.
#include "platform/HostPaths.h"
#include "testing/OpenGate.h"
#include "updater/app/UpdaterWindow.h"
#include "updater/app/tests/e2e/ScreenActions.h"
#include "updater/app/tests/e2e/UpdateOutcome.h"
#include "updater/app/tests/e2e/UpdateSandbox.h"
#include "updater/app/tests/e2e/UpdaterUnderTest.h"
#include "updater/core/Models/BackupManifest.h"

#include <QAbstractButton>
#include <fstream>
#include <QCoreApplication>
#include <QLabel>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

namespace quarn::updater::e2e {
namespace {

namespace fs = std::filesystem;
using ::quarn::testing::OpenGate;

const std::string searchDatabase = "QuarnVesk Resources/.Support/macSupport/FileSearch Support/file_search_support.sqlite";
const std::string configurationFolder = "QuarnVesk Resources/Configuration";
const std::string configurationFile = configurationFolder + "/settings.json";
const std::string sonomaShares = "Applications/Quarn Tessel Resources/network_shares.sqlite";
// The files of a product drive's LIVE rows.
const std::vector<std::string> liveRowFiles{"QuarnVesk Resources/.Support/iOSSupport/Templates/case-template-ios.json",
    "QuarnVesk Resources/.Support/macSupport/Templates/case-template-mac.json", searchDatabase, configurationFile,
    "Quarn Tessel Resources/network_shares.sqlite"};
const std::string otherDriveSerial = "QV2024000999";
constexpr auto startUpChecks = 90s;

class VolumeChangeEndToEnd : public ::testing::Test {
protected:
    // The product drive's LIVE configuration, the update image on the Mac's
    // server, and the updater showing the drive ready to update. An empty
    // `serial`: a drive without a USB serial number.
    void startWithProductDrive(const std::function<void()>& beforeTheStart = {},
        const std::string& serial = "QV2024000123")
    {
        disk = sandbox.addProductDrive("QUARN VESK SSD", serial);
        const auto live = sandbox.mountPoint(disk, "LIVE");
        ASSERT_TRUE(live);
        configuration = fileContent(*live / configurationFile);
        ASSERT_FALSE(configuration.empty());
        if (beforeTheStart)
            beforeTheStart();
        imageId = sandbox.layout(disk)->imageId;
        written = fs::last_write_time(sandbox.diskFile(disk));
        sandbox.serve(sandbox.writeUpdateImage("QUARN_Tessel.dmg", 16u << 20));
        updater.emplace();
        // The start-up checks run several disk tools, slow on a busy machine.
        ASSERT_TRUE(showsText(QStringLiteral("QUARN VESK SSD"), startUpChecks)) << textsOnScreen().join(" | ").toStdString();
        ASSERT_TRUE(waitUntil([] {
            const auto* button = visibleButton(QStringLiteral("Update Drive"));
            return button && button->isEnabled();
        }, startUpChecks));
    }

    void eraseAndUpdate()
    {
        // Screens replaced since the start are deleted later, which only the
        // application's own event loop has done by now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const QString& button : {QStringLiteral("Update Drive"), QStringLiteral("Erase and Update")}) {
            const auto failure = clickButton(button);
            ASSERT_FALSE(failure) << failure->toStdString();
        }
    }

    std::string completionMessage() const
    {
        const auto* label = updater->window().findChild<QLabel*>(QStringLiteral("message"));
        return label && label->isVisible() ? label->text().toStdString() : std::string();
    }

    fs::path backupRoot() { return updater->orchestrator().services().backupService.backupRoot(); }

    // The one run folder the backup made.
    fs::path backupRunFolder()
    {
        std::vector<fs::path> folders;
        for (const auto& entry : fs::directory_iterator(backupRoot()))
            folders.push_back(entry.path());
        EXPECT_EQ(folders.size(), 1u);
        return folders.empty() ? fs::path() : folders.front();
    }

    // The update ended with the drive written anew and every configuration of
    // its six table rows put back.
    void expectUpdatedWithEveryConfiguration()
    {
        ASSERT_EQ(completionTitle(wholeRun), QStringLiteral("Update Complete")) << completionMessage() << "\n"
                                                                        << joined(updater->logFileLines());
        EXPECT_NE(sandbox.layout(disk)->imageId, imageId);
        const fs::path runFolder = backupRunFolder();
        EXPECT_EQ(BackupManifest::decode(fileContent(runFolder / "manifest.json")).items.size(), 6u);
        expectEveryConfigurationOnTheDrive(sandbox, runFolder, disk);
        const auto live = sandbox.mountPoint(disk, "LIVE");
        ASSERT_TRUE(live);
        EXPECT_EQ(fileContent(*live / configurationFile), configuration);
        EXPECT_TRUE(fs::exists(runFolder / "configurations-restored.json"));
        EXPECT_TRUE(containsInOrder(updater->logFileLines(),
            {"Backup complete: 6/6 items", "⚠️ STARTING WRITE — TARGET DRIVE WILL BE ERASED",
             "🎉 All steps completed successfully"})) << joined(updater->logFileLines());
    }

    // Every file below a folder, by its path there, with its bytes.
    // Runs the update until its restore opens its copy of the search
    // database (row 3), holds it there, the written drive's LIVE mounted at
    // `live` where the old one was, calls `meanwhile`, and lets it go on.
    void duringTheRestoreOfTheSearchDatabase(const fs::path& live, const std::function<void()>& meanwhile)
    {
        // The copy tool holds on once it has copied, until the test lets it go.
        sandbox.fault({"copy-hold", "120"});
        ASSERT_NO_FATAL_FAILURE(eraseAndUpdate());
        ASSERT_TRUE(waitUntil([] {
            return std::ranges::any_of(textsOnScreen(), [](const QString& text) { return text.startsWith(QStringLiteral("Writing: ")); });
        }, wholeRun)) << textsOnScreen().join(" | ").toStdString();
        // The backup is made and recorded by now; the restore opens its copy.
        OpenGate searchDatabaseGate(backupRunFolder() / "LIVE" / searchDatabase);
        sandbox.fault({"copy-hold", "0"});
        ASSERT_TRUE(waitUntil([&] { return searchDatabaseGate.holdsAnOpening(); }, wholeRun)) << joined(updater->logFileLines());
        ASSERT_EQ(sandbox.mountPoint(disk, "LIVE"), live) << "the written LIVE is mounted where the old one was";
        meanwhile();
        searchDatabaseGate.release();
    }

    static std::map<std::string, std::string> filesBelow(const fs::path& folder)
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
                files[entry.path().lexically_relative(folder).string()] = fileContent(entry.path());
        return files;
    }

    // A second product drive connected now, whose LIVE takes the free folder
    // `live`, with configurations of its own; its LIVE's device.
    std::string connectAnotherDriveAt(const fs::path& live)
    {
        const std::string other = sandbox.addProductDrive("QUARN VESK SSD", otherDriveSerial);
        EXPECT_EQ(sandbox.mountPoint(other, "LIVE"), live) << "the other drive's LIVE is not in the first one's place";
        for (const std::string& file : liveRowFiles)
            std::ofstream(live / file, std::ios::trunc) << "the other drive's " << file << "\n";
        return sandbox.volumeDevice(other, "LIVE").value();
    }

    // The run put the drive's own LIVE configurations back.
    void expectTheDrivesOwnLiveRows(const std::map<std::string, std::string>& own)
    {
        const auto live = sandbox.mountPoint(disk, "LIVE");
        ASSERT_TRUE(live);
        for (const std::string& file : liveRowFiles) {
            EXPECT_EQ(fileContent(*live / file), own.at(file)) << file;
            EXPECT_EQ(fileContent(backupRunFolder() / "LIVE" / file), own.at(file)) << file;
        }
    }

    UpdateSandbox sandbox{platform::HostPaths::sandboxRoot()};
    std::optional<UpdaterUnderTest> updater;
    std::string disk;
    // The drive before the update.
    std::string configuration;
    std::string imageId;
    fs::file_time_type written;
};

// LIVE is unmounted while the backup copies its search database (row 3), and
// mounted again at the same place while it copies SONOMA's row (row 6): rows 4
// and 5 were looked for while it was away, and the disk tool tells nothing of
// that after the copies. They are read again before the erase.
TEST_F(VolumeChangeEndToEnd, AVolumeUnmountedAndMountedAgainDuringTheBackupKeepsEveryConfiguration)
{
    ASSERT_NO_FATAL_FAILURE(startWithProductDrive());
    const fs::path live = *sandbox.mountPoint(disk, "LIVE");
    const std::string liveDevice = sandbox.volumeDevice(disk, "LIVE").value();
    OpenGate searchDatabaseGate(live / searchDatabase);
    OpenGate sonomaGate(*sandbox.mountPoint(disk, "SONOMA") / sonomaShares);
    ASSERT_NO_FATAL_FAILURE(eraseAndUpdate());

    ASSERT_TRUE(waitUntil([&] { return searchDatabaseGate.holdsAnOpening(); }, wholeRun)) << joined(updater->logFileLines());
    sandbox.diskutil({"unmount", live.string()});
    searchDatabaseGate.release();
    ASSERT_TRUE(waitUntil([&] { return sonomaGate.holdsAnOpening(); }, wholeRun)) << joined(updater->logFileLines());
    sandbox.diskutil({"mount", liveDevice});
    ASSERT_EQ(sandbox.mountPoint(disk, "LIVE"), live);
    sonomaGate.release();

    expectUpdatedWithEveryConfiguration();
}

// The written drive's LIVE is ejected while the restore puts the search
// database back (row 3). The configurations are not written into an ordinary
// folder where its mount point was: the final remount mounts LIVE at its own
// place, and the items it missed are put back there.
TEST_F(VolumeChangeEndToEnd, AVolumeEjectedDuringTheRestoreGetsItsConfigurationsAfterTheFinalRemount)
{
    ASSERT_NO_FATAL_FAILURE(startWithProductDrive());
    const fs::path live = *sandbox.mountPoint(disk, "LIVE");
    ASSERT_NO_FATAL_FAILURE(
        duringTheRestoreOfTheSearchDatabase(live, [&] { sandbox.diskutil({"unmount", live.string()}); }));

    expectUpdatedWithEveryConfiguration();
    EXPECT_EQ(sandbox.mountPoint(disk, "LIVE"), live) << "an ordinary folder took the mount point's place";
    const auto lines = updater->logFileLines();
    EXPECT_TRUE(containsInOrder(lines,
        {"Volume LIVE went away during the restore of " + searchDatabase,
         "Volume LIVE not mounted, skipping restore of " + configurationFolder, "  Re-discovering volumes after remount...",
         "  Restoring 3 configuration item(s) after remount...", "Restored: LIVE/" + searchDatabase,
         "Restored: LIVE/" + configurationFolder, "  ✓ Configurations restored"})) << joined(lines);
}

// Another product drive connected while the backup reads, its LIVE mounted
// where the drive's LIVE was (unmounted at the first row) until the drive's
// LIVE is mounted there again at the last row: the backup holds the drive's
// own configurations, and the other drive is left as it was.
TEST_F(VolumeChangeEndToEnd, AnotherDrivesVolumeInTheDrivesPlaceDuringTheBackupIsNotRead)
{
    ASSERT_NO_FATAL_FAILURE(startWithProductDrive());
    const fs::path live = *sandbox.mountPoint(disk, "LIVE");
    const std::string liveDevice = sandbox.volumeDevice(disk, "LIVE").value();
    const auto own = filesBelow(live);
    OpenGate firstRowGate(live / liveRowFiles.front());
    OpenGate sonomaGate(*sandbox.mountPoint(disk, "SONOMA") / sonomaShares);
    ASSERT_NO_FATAL_FAILURE(eraseAndUpdate());

    ASSERT_TRUE(waitUntil([&] { return firstRowGate.holdsAnOpening(); }, wholeRun)) << joined(updater->logFileLines());
    sandbox.diskutil({"unmount", live.string()});
    const std::string otherLive = connectAnotherDriveAt(live);
    const auto others = filesBelow(live);
    firstRowGate.release();
    ASSERT_TRUE(waitUntil([&] { return sonomaGate.holdsAnOpening(); }, wholeRun)) << joined(updater->logFileLines());
    sandbox.diskutil({"unmount", live.string()});
    sandbox.diskutil({"mount", liveDevice});
    ASSERT_EQ(sandbox.mountPoint(disk, "LIVE"), live);
    sonomaGate.release();

    expectUpdatedWithEveryConfiguration();
    expectTheDrivesOwnLiveRows(own);
    sandbox.diskutil({"mount", otherLive});
    EXPECT_EQ(filesBelow(sandbox.deviceMountPoint(otherLive).value()), others);
}

// Another product drive connected while the restore writes, its LIVE mounted
// where the written drive's LIVE was (unmounted at the search database's
// row): nothing is written to it, and the drive's LIVE, mounted beside it by
// the final remount, gets every configuration.
TEST_F(VolumeChangeEndToEnd, AnotherDrivesVolumeInTheDrivesPlaceDuringTheRestoreIsNotWritten)
{
    ASSERT_NO_FATAL_FAILURE(startWithProductDrive());
    const fs::path live = *sandbox.mountPoint(disk, "LIVE");
    const auto own = filesBelow(live);
    std::string otherLive;
    std::map<std::string, std::string> others;
    ASSERT_NO_FATAL_FAILURE(duringTheRestoreOfTheSearchDatabase(live, [&] {
        sandbox.diskutil({"unmount", live.string()});
        otherLive = connectAnotherDriveAt(live);
        others = filesBelow(live);
    }));

    expectUpdatedWithEveryConfiguration();
    expectTheDrivesOwnLiveRows(own);
    EXPECT_EQ(filesBelow(sandbox.deviceMountPoint(otherLive).value()), others);
    const auto lines = updater->logFileLines();
    EXPECT_TRUE(containsInOrder(lines,
        {"Volume LIVE went away during the restore of " + searchDatabase,
         "Volume LIVE not mounted, skipping restore of " + configurationFolder,
         "  Restoring 3 configuration item(s) after remount...", "Restored: LIVE/" + configurationFolder,
         "  ✓ Configurations restored"})) << joined(lines);
}

// Configurations reached through links the user made on the drive, relative
// as links on a drive are: a folder above three rows linked to a folder beside
// it, LIVE's network shares linked into the QUARN Tessel Data volume, SONOMA's
// Applications into SONOMA - Data, and a row that is itself a link. The erase
// takes away what each leads to: every configuration is back on the written
// drive at its own path, as files and folders.
TEST_F(VolumeChangeEndToEnd, ConfigurationsReachedThroughLinksOnTheDriveAreAllPutBack)
{
    std::vector<std::pair<std::string, std::string>> rowFiles; // (volume, path on it) of each row's file
    for (const std::string& file : liveRowFiles)
        rowFiles.emplace_back("LIVE", file);
    rowFiles.emplace_back("SONOMA", sonomaShares);
    std::map<std::string, std::string> own; // each row's file by volume and path, with its bytes
    ASSERT_NO_FATAL_FAILURE(startWithProductDrive([&] {
        for (const auto& [volume, file] : rowFiles)
            own[volume + "/" + file] = fileContent(sandbox.mountPoint(disk, volume).value() / file);
        const fs::path live = sandbox.mountPoint(disk, "LIVE").value();
        const fs::path sonoma = sandbox.mountPoint(disk, "SONOMA").value();
        const fs::path tesselData = sandbox.mountPoint(disk, "QUARN Tessel Data").value();
        const fs::path sonomaData = sandbox.mountPoint(disk, "SONOMA - Data").value();
        const auto linkTo = [](const fs::path& entry, const fs::path& movedTo, const std::string& target) {
            fs::rename(entry, movedTo);
            fs::create_directory_symlink(target, entry);
        };
        linkTo(live / "QuarnVesk Resources/.Support", live / "QuarnVesk Resources/.Support-réel", ".Support-réel");
        linkTo(live / "Quarn Tessel Resources", tesselData / "Quarn Tessel Resources",
            "../" + tesselData.filename().string() + "/Quarn Tessel Resources");
        linkTo(sonoma / "Applications", sonomaData / "Applications",
            "../" + sonomaData.filename().string() + "/Applications");
        linkTo(live / configurationFolder, live / "QuarnVesk Resources/Configuration-real", "Configuration-real");
    }));
    ASSERT_NO_FATAL_FAILURE(eraseAndUpdate());

    expectUpdatedWithEveryConfiguration();
    for (const auto& [volume, file] : rowFiles) {
        const fs::path onDrive = sandbox.mountPoint(disk, volume).value() / file;
        EXPECT_EQ(fileContent(onDrive), own.at(volume + "/" + file)) << onDrive;
        for (fs::path path = file; !path.empty(); path = path.parent_path())
            EXPECT_FALSE(fs::is_symlink(sandbox.mountPoint(disk, volume).value() / path)) << volume << "/" << path;
    }
}

// Where a link the user made on the drive leads is where the system reaches
// by it, whatever its text names on the way, and the volume holding that
// place: a row linked through a link on the Mac back onto the drive, or into
// a volume of the drive that is not mounted (mounted to follow it, and
// unmounted again), is backed up and put back as what it leads to; a folder
// above rows that leads off the drive reaches their content on the Mac, put
// back on the drive as files and folders. Where the volume a link names will
// not mount, or not where the link leads, the run stops before the erase with
// the drive as it was, mounted as before.
enum class LinkedRow {
    configurationThroughALinkOnTheMacToLive,
    configurationThroughALinkOnTheMacToTesselData,
    configurationInAnUnmountedVolume,
    configurationInAVolumeThatWillNotMount,
    configurationInAVolumeMountedElsewhere, // a stale folder in its mount point's place
    supportFolderOnTheMac,
};

struct LinkedRowCase {
    const char* label;
    LinkedRow setup;
    friend void PrintTo(const LinkedRowCase& linkedRowCase, std::ostream* stream) { *stream << linkedRowCase.label; }
};

class LinkedRowOnTheDrive : public VolumeChangeEndToEnd, public ::testing::WithParamInterface<LinkedRowCase> {
protected:
    // The folder on the Mac, outside every volume, where the user keeps links and moved folders.
    fs::path macFolder() const { return sandbox.root() / "Users" / "Shared"; }

    // Moves `entry` to `movedTo` and puts a link to `target` in its place.
    static void linkTo(const fs::path& entry, const fs::path& movedTo, const fs::path& target)
    {
        fs::create_directories(movedTo.parent_path());
        fs::rename(entry, movedTo);
        fs::create_directory_symlink(target, entry);
    }

    void makeTheLinks()
    {
        const fs::path live = sandbox.mountPoint(disk, "LIVE").value();
        const fs::path tesselData = sandbox.mountPoint(disk, "QUARN Tessel Data").value();
        fs::create_directories(macFolder());
        switch (GetParam().setup) {
        case LinkedRow::configurationThroughALinkOnTheMacToLive:
            fs::create_directory_symlink(live, macFolder() / "LIVE-link");
            linkTo(live / configurationFolder, live / "QuarnVesk Resources/MyConfig",
                macFolder() / "LIVE-link/QuarnVesk Resources/MyConfig");
            break;
        case LinkedRow::configurationThroughALinkOnTheMacToTesselData:
            fs::create_directory_symlink(tesselData, macFolder() / "Data-link");
            linkTo(live / configurationFolder, tesselData / "MyConfig", macFolder() / "Data-link/MyConfig");
            break;
        case LinkedRow::configurationInAnUnmountedVolume:
        case LinkedRow::configurationInAVolumeThatWillNotMount:
        case LinkedRow::configurationInAVolumeMountedElsewhere:
            linkTo(live / configurationFolder, tesselData / "Configuration", tesselData / "Configuration");
            sandbox.diskutil({"unmount", tesselData.string()});
            if (GetParam().setup == LinkedRow::configurationInAVolumeMountedElsewhere)
                fs::create_directory(tesselData);
            break;
        case LinkedRow::supportFolderOnTheMac:
            linkTo(live / "QuarnVesk Resources/.Support", macFolder() / ".Support", macFolder() / ".Support");
            break;
        }
    }
};

TEST_P(LinkedRowOnTheDrive, IsPutBackAsWhatItLeadsToOrStopsTheRunBeforeTheErase)
{
    const LinkedRow setup = GetParam().setup;
    std::map<std::string, std::string> templates; // each template file below LIVE, with its bytes
    std::string tesselDataDevice;
    ASSERT_NO_FATAL_FAILURE(startWithProductDrive([&] {
        const fs::path live = sandbox.mountPoint(disk, "LIVE").value();
        for (const auto& [file, bytes] : filesBelow(live / "QuarnVesk Resources/.Support"))
            if (file.find("/Templates/") != std::string::npos)
                templates["QuarnVesk Resources/.Support/" + file] = bytes;
        ASSERT_FALSE(templates.empty());
        tesselDataDevice = sandbox.volumeDevice(disk, "QUARN Tessel Data").value();
        makeTheLinks();
    }));
    const auto mountedBefore = sandbox.mountedVolumes(disk);
    if (setup == LinkedRow::configurationInAVolumeThatWillNotMount)
        sandbox.fault({"apfs-delay", "1000"});
    ASSERT_NO_FATAL_FAILURE(eraseAndUpdate());

    const auto lines = [&] { return updater->logFileLines(); };
    if (setup == LinkedRow::configurationInAVolumeThatWillNotMount || setup == LinkedRow::configurationInAVolumeMountedElsewhere) {
        ASSERT_EQ(completionTitle(wholeRun), QStringLiteral("Update Failed")) << joined(lines());
        const fs::path link = sandbox.mountPoint(disk, "LIVE").value() / configurationFolder;
        EXPECT_NE(completionMessage().find("The link " + link.string() + " on the drive leads to "
                      + fs::read_symlink(link).string()
                      + ", on the drive's volume QUARN Tessel Data, and could not be followed there"),
            std::string::npos) << completionMessage();
        EXPECT_NE(completionMessage().find("the drive was not erased. Make sure the volume QUARN Tessel Data mounts"),
            std::string::npos) << completionMessage();
        EXPECT_EQ(sandbox.layout(disk)->imageId, imageId);
        EXPECT_EQ(fs::last_write_time(sandbox.diskFile(disk)), written);
        EXPECT_EQ(sandbox.mountedVolumes(disk), mountedBefore) << "the run left the drive mounted otherwise";
        EXPECT_TRUE(std::ranges::none_of(lines(), [](const std::string& line) {
            return line.find("STARTING WRITE") != std::string::npos;
        })) << joined(lines());
        sandbox.fault({"clear"});
        sandbox.diskutil({"mount", tesselDataDevice});
        EXPECT_EQ(fileContent(sandbox.deviceMountPoint(tesselDataDevice).value() / "Configuration/settings.json"),
            configuration);
        return;
    }
    expectUpdatedWithEveryConfiguration();
    const fs::path live = sandbox.mountPoint(disk, "LIVE").value();
    for (const auto& [file, bytes] : templates) {
        EXPECT_EQ(fileContent(live / file), bytes) << file;
        for (fs::path path = file; !path.empty(); path = path.parent_path())
            EXPECT_FALSE(fs::is_symlink(live / path)) << path;
    }
    EXPECT_FALSE(fs::is_symlink(live / configurationFolder));
    if (setup == LinkedRow::configurationInAnUnmountedVolume) {
        EXPECT_TRUE(containsInOrder(lines(),
            {"Volume QUARN Tessel Data of the drive is not mounted; mounting it to follow links into it",
             "Backed up: LIVE/" + configurationFolder,
             "Volume QUARN Tessel Data of the drive unmounted again after following links into it",
             "⚠️ STARTING WRITE — TARGET DRIVE WILL BE ERASED"})) << joined(lines());
    }
    if (setup == LinkedRow::supportFolderOnTheMac) {
        const std::string onTheMac = (macFolder() / ".Support").string();
        EXPECT_TRUE(std::ranges::any_of(lines(), [&](const std::string& line) {
            return line.find(onTheMac + " on the Mac is no longer linked from the drive") != std::string::npos;
        })) << joined(lines());
        for (const auto& [file, bytes] : templates)
            EXPECT_EQ(fileContent(macFolder() / fs::path(file).lexically_relative("QuarnVesk Resources")), bytes)
                << "the folder on the Mac is left as it was";
    }
}

INSTANTIATE_TEST_SUITE_P(Through, LinkedRowOnTheDrive,
    ::testing::Values(LinkedRowCase{"ALinkOnTheMacBackToLive", LinkedRow::configurationThroughALinkOnTheMacToLive},
        LinkedRowCase{"ALinkOnTheMacToTesselData", LinkedRow::configurationThroughALinkOnTheMacToTesselData},
        LinkedRowCase{"AnUnmountedVolume", LinkedRow::configurationInAnUnmountedVolume},
        LinkedRowCase{"AVolumeThatWillNotMount", LinkedRow::configurationInAVolumeThatWillNotMount},
        LinkedRowCase{"AVolumeMountedElsewhere", LinkedRow::configurationInAVolumeMountedElsewhere},
        LinkedRowCase{"AFolderAboveOnTheMac", LinkedRow::supportFolderOnTheMac}),
    [](const auto& info) { return std::string(info.param.label); });

// Two volumes of the user's own beside the table's share a name: the backup
// reads neither, so they do not keep the drive from its update.
TEST_F(VolumeChangeEndToEnd, TwoUserVolumesOfOneNameLeaveTheUpdateAsItIs)
{
    ASSERT_NO_FATAL_FAILURE(startWithProductDrive([&] {
        for (int volume = 0; volume < 2; ++volume)
            sandbox.addVolume(disk, "Cases");
    }));
    ASSERT_NO_FATAL_FAILURE(eraseAndUpdate());

    expectUpdatedWithEveryConfiguration();
}

// A volume of the user's own on a drive without a USB serial number, deleted
// in Disk Utility once the updater has found the drive, or erased there into a
// new volume of its name: the backup never reads it, so the drive is still the
// one backed up, and it is updated.
class UserVolumeChangedAfterTheStart : public VolumeChangeEndToEnd, public ::testing::WithParamInterface<bool> {};

TEST_P(UserVolumeChangedAfterTheStart, LeavesTheUpdateAsItIs)
{
    ASSERT_NO_FATAL_FAILURE(startWithProductDrive([&] { sandbox.addVolume(disk, "Cases"); }, ""));
    const std::string cases = sandbox.volumeDevice(disk, "Cases").value();
    sandbox.deleteVolume(disk, "Cases");
    ASSERT_FALSE(sandbox.volumeDevice(disk, "Cases"));
    if (GetParam()) {
        EXPECT_EQ(sandbox.addVolume(disk, "Cases"), cases) << "the new volume is not in the place of the old";
    }
    ASSERT_NO_FATAL_FAILURE(eraseAndUpdate());

    expectUpdatedWithEveryConfiguration();
}

INSTANTIATE_TEST_SUITE_P(Own, UserVolumeChangedAfterTheStart, ::testing::Values(false, true),
    [](const auto& info) { return info.param ? "ErasedIntoANewVolume" : "Deleted"; });

// How the disk tool answers the backup's look at the renamed volume: a mount
// it holds back, or a description of the mounted volume it fails to give, at
// the first request or at every one.
enum class LookFault { none, mountHeldBackOnce, mountHeldBackAlways, descriptionFailingOnce, descriptionFailingAlways };

// The drive's LIVE volume renamed by the user: in other letter cases it is
// still the drive's LIVE, and backed up; under another name, mounted or not,
// its configurations are not found by the backup, which stops before the
// erase naming the volume that holds them, or the volume it could not look
// at; under a name another volume of the drive has, it is named by its device
// as well; under a name the table uses, in any letter case, the backup cannot
// tell the two apart and stops naming both. A volume mounted only to look at
// it is unmounted again.
struct RenameCase {
    const char* label;
    const char* name;
    bool unmounted;      // unmounted with the disk tool after the rename
    LookFault fault;
    const char* failure; // how the completion screen's message begins, "{device}" the renamed volume's; none when the drive is updated
};

class RenamedLiveVolume : public VolumeChangeEndToEnd, public ::testing::WithParamInterface<RenameCase> {
protected:
    // The fault switched on once the updater has looked at the drive at its start.
    void injectLookFault(const fs::path& mountPoint) const
    {
        switch (GetParam().fault) {
        case LookFault::none: break;
        case LookFault::mountHeldBackOnce: sandbox.fault({"apfs-delay", "1"}); break;
        case LookFault::mountHeldBackAlways: sandbox.fault({"apfs-delay", "1000"}); break;
        case LookFault::descriptionFailingOnce:
            sandbox.fault({"call", "diskutil", "1", "--times", "1", "--", "info", "-plist", mountPoint.string()});
            break;
        case LookFault::descriptionFailingAlways:
            sandbox.fault({"call", "diskutil", "1", "--", "info", "-plist", mountPoint.string()});
            break;
        }
    }

    static bool failsOnce(LookFault fault)
    {
        return fault == LookFault::mountHeldBackOnce || fault == LookFault::descriptionFailingOnce;
    }
};

TEST_P(RenamedLiveVolume, IsBackedUpOrStopsTheRunBeforeTheErase)
{
    const RenameCase& renameCase = GetParam();
    const std::string newName = renameCase.name;
    std::string renamed;
    fs::path renamedAt;
    ASSERT_NO_FATAL_FAILURE(startWithProductDrive([&] {
        renamed = sandbox.volumeDevice(disk, "LIVE").value();
        sandbox.renameVolume(disk, "LIVE", newName);
        ASSERT_TRUE(sandbox.deviceMountPoint(renamed));
        renamedAt = *sandbox.deviceMountPoint(renamed);
        if (renameCase.unmounted)
            sandbox.diskutil({"unmount", renamedAt.string()});
    }));
    const auto mountedBefore = sandbox.mountedVolumes(disk);
    ASSERT_NO_FATAL_FAILURE(injectLookFault(renamedAt));
    ASSERT_NO_FATAL_FAILURE(eraseAndUpdate());

    if (!renameCase.failure) {
        expectUpdatedWithEveryConfiguration();
        return;
    }
    ASSERT_EQ(completionTitle(wholeRun), QStringLiteral("Update Failed")) << joined(updater->logFileLines());
    std::string failure = renameCase.failure;
    if (const auto device = failure.find("{device}"); device != std::string::npos)
        failure.replace(device, std::string_view("{device}").size(), renamed);
    EXPECT_NE(completionMessage().find(failure), std::string::npos) << completionMessage();
    EXPECT_EQ(sandbox.layout(disk)->imageId, imageId);
    EXPECT_EQ(fs::last_write_time(sandbox.diskFile(disk)), written);
    EXPECT_EQ(sandbox.mountedVolumes(disk), mountedBefore) << "the run left the drive mounted otherwise";
    const auto lines = updater->logFileLines();
    EXPECT_TRUE(std::ranges::none_of(lines, [](const std::string& line) { return line.find("STARTING WRITE") != std::string::npos; }))
        << joined(lines);
    if (failsOnce(renameCase.fault)) {
        EXPECT_TRUE(containsInOrder(lines, {"Volume " + newName + " of the drive could not be read; trying again"}))
            << "the fault did not reach the look\n" << joined(lines);
    }
    if (renameCase.unmounted && renameCase.fault != LookFault::mountHeldBackAlways) {
        EXPECT_TRUE(containsInOrder(lines,
            {"Volume " + newName + " of the drive is not mounted; mounting it to look for configurations",
             "Volume " + newName + " of the drive unmounted again after looking for configurations"})) << joined(lines);
    }
    EXPECT_TRUE(!fs::exists(backupRoot()) || fs::is_empty(backupRoot())) << "the run made a backup folder";
    sandbox.fault({"clear"});
    if (renameCase.unmounted)
        sandbox.diskutil({"mount", renamed});
    const auto volume = sandbox.deviceMountPoint(renamed);
    ASSERT_TRUE(volume);
    for (const std::string& file : liveRowFiles)
        EXPECT_TRUE(fs::is_regular_file(*volume / file)) << file;
    EXPECT_EQ(fileContent(*volume / configurationFile), configuration);
}

constexpr const char* heldByEvid = "The volume Evid of the drive holds configurations of its LIVE volume";
constexpr const char* evidUnreadable = "The volume Evid of the drive could not be mounted and read, so the backup "
                                       "cannot tell whether it holds configurations of its LIVE volume";

INSTANTIATE_TEST_SUITE_P(To, RenamedLiveVolume,
    ::testing::Values(RenameCase{"live", "live", false, LookFault::none, nullptr},
        RenameCase{"Evid", "Evid", false, LookFault::none, heldByEvid},
        RenameCase{"EvidUnmounted", "Evid", true, LookFault::none, heldByEvid},
        RenameCase{"EvidUnmountedMountHeldBackOnce", "Evid", true, LookFault::mountHeldBackOnce, heldByEvid},
        RenameCase{"EvidUnmountedMountHeldBackAlways", "Evid", true, LookFault::mountHeldBackAlways, evidUnreadable},
        RenameCase{"EvidDescriptionFailingOnce", "Evid", false, LookFault::descriptionFailingOnce, heldByEvid},
        RenameCase{"EvidDescriptionFailingAlways", "Evid", false, LookFault::descriptionFailingAlways, evidUnreadable},
        RenameCase{"SONOMA", "SONOMA", false, LookFault::none, "The drive has more than one volume named SONOMA ("},
        RenameCase{"Sonoma", "Sonoma", false, LookFault::none, "The drive has more than one volume named SONOMA ("},
        RenameCase{"QuarnTesselData", "QUARN Tessel Data", false, LookFault::none,
            "The volume QUARN Tessel Data ({device}) of the drive holds configurations of its LIVE volume"}),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace
} // namespace quarn::updater::e2e
