#include "updater/core/Services/BackupService.h"

#include "core/tests/FakeMacPlatform.h"
#include "testing/FatMount.h"
#include "testing/FileContent.h"
#include "testing/TemporaryDirectory.h"
#include "updater/core/Services/BackupRunRecords.h"
#include "updater/core/tests/DiskSandbox.h"
#include "updater/core/tests/FlushRecorder.h"
#include "updater/core/tests/ServiceTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>

namespace quarn::updater {
namespace {

namespace fs = std::filesystem;
using ::quarn::testing::contentOf;
using testing::loggedLines;
using testing::namesIn;
using ::quarn::testing::modeOf;
using testing::callOnWorkerThread;
using ::testing::ElementsAre;
using ::testing::StartsWith;
using Status = BackupItem::BackupItemStatus;

constexpr auto runTime = std::chrono::sys_days{std::chrono::March / 1 / 2026} + std::chrono::hours(9)
    + std::chrono::minutes(15) + std::chrono::seconds(2);

const std::string iosTemplates = "QuarnVesk Resources/.Support/iOSSupport/Templates";
const std::string macTemplates = "QuarnVesk Resources/.Support/macSupport/Templates";
const std::string searchDatabase = "QuarnVesk Resources/.Support/macSupport/FileSearch Support/file_search_support.sqlite";
const std::string configuration = "QuarnVesk Resources/Configuration";
const std::string liveShares = "Quarn Tessel Resources/network_shares.sqlite";
const std::string sonomaShares = "Applications/Quarn Tessel Resources/network_shares.sqlite";

// A drive whose LIVE volume holds both template folders, the search database
// and the configuration folder, but no network-share database.
class BackupServiceTest : public ::testing::Test {
protected:
    BackupServiceTest()
    {
        ::quarn::testing::putFile(live / iosTemplates / "case.json", "ios template");
        ::quarn::testing::putFile(live / macTemplates / "nested/mac.json", "mac template");
        ::quarn::testing::putFile(live / searchDatabase, "search index");
        ::quarn::testing::putFile(live / configuration / "settings.json", "settings");
        drive.serialNumber = "QV-0042";
        drive.physicalDiskNode = "/dev/disk4";
        mountOnTheDrive("LIVE", live, "disk5s1");
    }

    // The drive's volume `name` on `device`, mounted at `mountPoint` as the
    // disk tool tells, whether asked by the path or by the device.
    void mountOnTheDrive(const std::string& name, const fs::path& mountPoint, const std::string& device)
    {
        PartitionInfo volume;
        volume.name = name;
        volume.identifier = device;
        volume.volumeUuid = device + "-uuid";
        volume.mountPoint = mountPoint.string();
        drive.partitions.push_back(std::move(volume));
        const std::string description = testing::xmlPlist({{"MountPoint", mountPoint.string()}, {"VolumeName", name},
            {"DeviceIdentifier", device}, {"VolumeUUID", device + "-uuid"}, {"ParentWholeDisk", "disk5"},
            {"APFSPhysicalStore", "disk4s2"}});
        diskutil.on({"info", "-plist", mountPoint.string()}, description).on({"info", "-plist", device}, description);
    }

    fs::path runFolder() const { return home / "QUARN_TESSEL_BACKUP/2026-03-01T09:15:02Z"; }

    // The LIVE volume of the drive once written, empty, for a restore.
    void mountTheNewLive()
    {
        fs::create_directories(newLive);
        diskutil.on({"info", "-plist", newLive.string()},
            testing::xmlPlist({{"MountPoint", newLive.string()}, {"VolumeName", "live"}, {"DeviceIdentifier", "disk5s3"},
                {"VolumeUUID", newLiveUuid}, {"ParentWholeDisk", "disk5"}, {"APFSPhysicalStore", "disk4s2"}}));
    }

    // A named pipe in the configuration's folder, which a copy does not take,
    // makes the configuration's copy fail.
    void putAPipeInTheConfiguration() const
    {
        ASSERT_EQ(::mkfifo((live / configuration / "pipe").c_str(), 0600), 0) << std::strerror(errno);
    }

    ::quarn::testing::TemporaryDirectory folder;
    ::quarn::testing::FakeMacPlatform platform;
    LogStore logStore{folder / "log-home"};
    fs::path home = folder / "home";
    fs::path live = folder / "Volumes/LIVE";
    fs::path newLive = folder / "New/live";
    const std::string newLiveUuid = "5A0F7C2E-0000-4000-8000-00000000000A";
    const std::string otherLiveUuid = "5A0F7C2E-0000-4000-8000-00000000000B";
    // Without a USB serial number, told by the volumes the write left.
    DriveIdentity written{"disk4", std::nullopt, {newLiveUuid, otherLiveUuid}};
    DriveInfo drive;
    // Answers only what a test tells it: the restore asks it where volumes are mounted.
    testing::ScriptedTool diskutil{folder / "diskutil"};
    BackupService service{home, FileManagerService(platform), mainThreadLog(logStore), [] { return runTime; }, nullptr,
        DiskTools(DiskToolPaths{diskutil.path(), "", "", "/usr/bin/touch", "/bin/sh"}), platform};
};

TEST_F(BackupServiceTest, onlyLiveMountedBacksUpItsRowsAndRecordsEachOutcome)
{
    putAPipeInTheConfiguration();

    const BackupManifest manifest = callOnWorkerThread([&] { return service.backup(drive); });

    EXPECT_EQ(manifest.backupPath, runFolder().string());
    EXPECT_EQ(manifest.driveSerial, "QV-0042");
    EXPECT_EQ(manifest.timestamp, runTime);
    EXPECT_THAT(manifest.items,
        ElementsAre(BackupItem{iosTemplates, "LIVE", true, Status::backed_up},
            BackupItem{macTemplates, "LIVE", true, Status::backed_up},
            BackupItem{searchDatabase, "LIVE", false, Status::backed_up},
            BackupItem{configuration, "LIVE", true, Status::failed},
            BackupItem{liveShares, "LIVE", false, Status::missing}));

    // The failed row is read once more with the volume seen mounted around it.
    const auto lines = loggedLines(logStore);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "[INFO] Backup directory: " + runFolder().string());
    EXPECT_EQ(lines[1], "[DEBUG] Backed up: LIVE/" + iosTemplates);
    EXPECT_EQ(lines[2], "[DEBUG] Backed up: LIVE/" + macTemplates);
    EXPECT_EQ(lines[3], "[DEBUG] Backed up: LIVE/" + searchDatabase);
    for (const std::size_t line : {4u, 5u}) {
        EXPECT_THAT(lines[line], StartsWith("[WARNING] Failed to back up " + configuration + ": "));
        EXPECT_GT(lines[line].size(), ("[WARNING] Failed to back up " + configuration + ": ").size()) << "names the error";
    }
    EXPECT_EQ(lines[6], "[INFO] Backup complete: 3/5 items");

    EXPECT_EQ(contentOf(runFolder() / "LIVE" / macTemplates / "nested/mac.json"), "mac template");
    EXPECT_EQ(contentOf(runFolder() / "LIVE" / searchDatabase), "search index");
    EXPECT_EQ(BackupManifest::decode(contentOf(runFolder() / "manifest.json")).items, manifest.items);
    EXPECT_EQ(modeOf(runFolder()), 0700u);
}

TEST_F(BackupServiceTest, manifestFileReadsBackAsTheReturnedManifest)
{
    mountOnTheDrive("SONOMA", folder / "Volumes/SONOMA", "disk5s2");
    ::quarn::testing::putFile(folder / "Volumes/SONOMA" / sonomaShares, "shares");

    const BackupManifest manifest = callOnWorkerThread([&] { return service.backup(drive); });
    const BackupManifest readBack = BackupManifest::decode(contentOf(runFolder() / "manifest.json"));

    EXPECT_EQ(readBack.timestamp, manifest.timestamp);
    EXPECT_EQ(readBack.backupPath, manifest.backupPath);
    EXPECT_EQ(readBack.driveSerial, "QV-0042");
    EXPECT_EQ(readBack.items, manifest.items);
    EXPECT_EQ(readBack.items.back(), (BackupItem{sonomaShares, "SONOMA", false, Status::backed_up}));
    EXPECT_EQ(loggedLines(logStore).back(), "[INFO] Backup complete: 5/6 items");
    EXPECT_EQ(modeOf(home / "QUARN_TESSEL_BACKUP"), 0700u);
    EXPECT_EQ(modeOf(runFolder()), 0700u);
}

TEST_F(BackupServiceTest, driveWithoutMountedVolumesGivesAnEmptyManifest)
{
    drive.partitions.clear();

    const BackupManifest manifest = callOnWorkerThread([&] { return service.backup(drive); });

    EXPECT_TRUE(manifest.items.empty());
    EXPECT_THAT(loggedLines(logStore), ElementsAre("[INFO] Backup directory: " + runFolder().string(),
                                           "[INFO] Backup complete: 0/0 items"));
}

TEST_F(BackupServiceTest, runFolderThatCannotBeMadeFailsTheBackupSilently)
{
    ::quarn::testing::putFile(home / "QUARN_TESSEL_BACKUP", "a file where the backup root belongs");

    EXPECT_THROW(callOnWorkerThread([&] { return service.backup(drive); }), fs::filesystem_error);
    EXPECT_TRUE(loggedLines(logStore).empty());
}

// Something already has the run folder's name, as an earlier run in the same
// second leaves it, or the clock set back to a time a run had: the backup makes
// a folder of its own beside it and changes nothing there.
enum class TakenBy { anEarlierRun, aLinkToAFolderElsewhere };

void PrintTo(TakenBy takenBy, std::ostream* out)
{
    *out << (takenBy == TakenBy::anEarlierRun ? "AnEarlierRun" : "ALinkToAFolderElsewhere");
}

class TakenRunFolderTest : public BackupServiceTest, public ::testing::WithParamInterface<TakenBy> {};

TEST_P(TakenRunFolderTest, MakesAFolderOfItsOwnBesideIt)
{
    const fs::path elsewhere = folder / "elsewhere";
    fs::create_directories(elsewhere);
    if (GetParam() == TakenBy::anEarlierRun) {
        callOnWorkerThread([&] { return service.backup(drive); });
    } else {
        fs::create_directories(runFolder().parent_path());
        fs::create_directory_symlink(elsewhere, runFolder());
    }
    const auto taken = fs::symlink_status(runFolder()).type();
    const std::string earlierManifest = contentOf(runFolder() / "manifest.json");

    const BackupManifest manifest = callOnWorkerThread([&] { return service.backup(drive); });

    const fs::path ownFolder = runFolder().string() + "-2";
    EXPECT_EQ(manifest.backupPath, ownFolder.string());
    EXPECT_EQ(contentOf(ownFolder / "LIVE" / configuration / "settings.json"), "settings");
    EXPECT_EQ(BackupManifest::decode(contentOf(ownFolder / "manifest.json")).items, manifest.items);
    EXPECT_EQ(modeOf(ownFolder), 0700u);
    EXPECT_EQ(fs::symlink_status(runFolder()).type(), taken);
    EXPECT_EQ(contentOf(runFolder() / "manifest.json"), earlierManifest);
    EXPECT_TRUE(fs::is_empty(elsewhere)) << "written through the link";
}

INSTANTIATE_TEST_SUITE_P(ByTheSameName, TakenRunFolderTest,
    ::testing::Values(TakenBy::anEarlierRun, TakenBy::aLinkToAFolderElsewhere),
    [](const auto& info) { return ::testing::PrintToString(info.param); });

// The drive's LIVE volume renamed by the user: in another letter case it is
// still LIVE, and backed up as LIVE; under another name its configurations
// would be left out, so the backup stops before making anything, naming it,
// also where the rows' folder on it is a link, which may lead to them.
struct RenamedLiveCase {
    const char* label;
    const char* name;
    bool backedUp;
    bool resourcesLinked; // "QuarnVesk Resources" a link to a folder beside it
};

class RenamedLiveTest : public BackupServiceTest, public ::testing::WithParamInterface<RenamedLiveCase> {};

TEST_P(RenamedLiveTest, IsBackedUpInAnyLetterCaseElseStopsTheBackupNamingTheVolume)
{
    drive.partitions.clear();
    mountOnTheDrive(GetParam().name, live, "disk5s1");
    if (GetParam().resourcesLinked) {
        fs::rename(live / "QuarnVesk Resources", live / "Resources");
        fs::create_directory_symlink("Resources", live / "QuarnVesk Resources");
    }

    if (!GetParam().backedUp) {
        try {
            callOnWorkerThread([&] { return service.backup(drive); });
            FAIL() << "a drive whose LIVE configurations lie on " << GetParam().name << " was backed up";
        } catch (const RenamedVolumeError& failure) {
            EXPECT_EQ(failure.volumeName(), GetParam().name);
            EXPECT_EQ(failure.expectedName(), "LIVE");
            EXPECT_THAT(failure.what(), StartsWith("The volume " + std::string(GetParam().name) + " of the drive holds "
                                                   "configurations of its LIVE volume"));
        }
        EXPECT_FALSE(fs::exists(home / "QUARN_TESSEL_BACKUP"));
        EXPECT_TRUE(loggedLines(logStore).empty());
        return;
    }
    const BackupManifest manifest = callOnWorkerThread([&] { return service.backup(drive); });
    EXPECT_THAT(manifest.items,
        ElementsAre(BackupItem{iosTemplates, "LIVE", true, Status::backed_up},
            BackupItem{macTemplates, "LIVE", true, Status::backed_up},
            BackupItem{searchDatabase, "LIVE", false, Status::backed_up},
            BackupItem{configuration, "LIVE", true, Status::backed_up},
            BackupItem{liveShares, "LIVE", false, Status::missing}));
    EXPECT_EQ(contentOf(runFolder() / "LIVE" / configuration / "settings.json"), "settings");
}

INSTANTIATE_TEST_SUITE_P(To, RenamedLiveTest,
    ::testing::Values(RenamedLiveCase{"live", "live", true, false}, RenamedLiveCase{"Live", "Live", true, false},
        RenamedLiveCase{"Evid", "Evid", false, false}, RenamedLiveCase{"EvidWithItsRowsFolderLinked", "Evid", false, true}),
    [](const auto& info) { return std::string(info.param.label); });

class RestoreTest : public BackupServiceTest {
protected:
    void SetUp() override
    {
        putAPipeInTheConfiguration();
        manifest = callOnWorkerThread([&] { return service.backup(drive); });
        logStore.clearLogLines();
        mountTheNewLive();
    }

    BackupManifest manifest;
};

TEST_F(RestoreTest, backedUpItemsReplaceWhatTheNewVolumeHolds)
{
    ::quarn::testing::putFile(newLive / configuration / "factory.json", "factory default");
    ::quarn::testing::putFile(newLive / macTemplates / "factory.json", "factory template");

    const auto unrestored = callOnWorkerThread([&] { return service.restore(manifest, {newLive.string()}, written); });

    EXPECT_TRUE(unrestored.empty()) << "an item whose backup failed has nothing to restore";
    EXPECT_EQ(contentOf(newLive / macTemplates / "nested/mac.json"), "mac template");
    EXPECT_FALSE(fs::exists(newLive / macTemplates / "factory.json")) << "replaced as a whole, not merged";
    EXPECT_EQ(contentOf(newLive / iosTemplates / "case.json"), "ios template");
    EXPECT_EQ(contentOf(newLive / searchDatabase), "search index");
    EXPECT_EQ(contentOf(newLive / configuration / "factory.json"), "factory default") << "its backup had failed";
    EXPECT_FALSE(fs::exists(newLive / liveShares));
    EXPECT_THAT(loggedLines(logStore),
        ElementsAre("[DEBUG] Restored: LIVE/" + iosTemplates, "[DEBUG] Restored: LIVE/" + macTemplates,
            "[DEBUG] Restored: LIVE/" + searchDatabase, "[INFO] Configuration restore complete"));
    EXPECT_EQ(BackupManifest::decode(contentOf(runFolder() / "manifest.json")).items, manifest.items)
        << "the restore leaves the manifest as it was";
}

TEST_F(RestoreTest, unmountedVolumesAndMissingCopiesAreWarnedAboutAndSkipped)
{
    fs::remove_all(runFolder() / "LIVE" / searchDatabase);

    const auto missingCopy = callOnWorkerThread(
        [&] { return service.restore(manifest, {(folder / "New/LIVE 1").string(), newLive.string()}, written); });

    EXPECT_THAT(loggedLines(logStore),
        ElementsAre("[DEBUG] Restored: LIVE/" + iosTemplates, "[DEBUG] Restored: LIVE/" + macTemplates,
            "[WARNING] Backup source missing: " + (runFolder() / "LIVE" / searchDatabase).string(),
            "[INFO] Configuration restore complete"));
    using Reason = UnrestoredItem::Reason;
    EXPECT_THAT(missingCopy,
        ElementsAre(UnrestoredItem{BackupItem{searchDatabase, "LIVE", false, Status::backed_up}, Reason::backupSourceMissing}));

    logStore.clearLogLines();
    const auto unmounted = callOnWorkerThread([&] { return service.restore(manifest, {}, written); });
    EXPECT_THAT(loggedLines(logStore),
        ElementsAre("[WARNING] Volume LIVE not mounted, skipping restore of " + iosTemplates,
            "[WARNING] Volume LIVE not mounted, skipping restore of " + macTemplates,
            "[WARNING] Volume LIVE not mounted, skipping restore of " + searchDatabase,
            "[INFO] Configuration restore complete"));
    ASSERT_EQ(unmounted.size(), 3u);
    EXPECT_TRUE(std::ranges::all_of(unmounted, [](const UnrestoredItem& item) { return item.reason == Reason::volumeNotMounted; }));
    EXPECT_EQ(UnrestoredConfigurationsError(unmounted).what(),
        "LIVE/" + iosTemplates + " (volume not mounted), LIVE/" + macTemplates + " (volume not mounted), LIVE/"
            + searchDatabase + " (volume not mounted)");
}

// A mount path from the write whose volume has gone away since: nothing is
// there now, or an ordinary folder of the Mac's own disk that the disk tool
// places on "/", or the LIVE of another drive without a USB serial number
// that took the written one's device names. The items are left for the final
// remount, and nothing is written in the volume's place.
TEST_F(RestoreTest, aVolumeNoLongerMountedAtItsPathGetsNothingWritten)
{
    const fs::path nothingThere = folder / "Ejected/LIVE";
    const fs::path plainFolder = folder / "Plain/LIVE";
    const fs::path otherDrivesLive = folder / "OtherDrive/LIVE";
    fs::create_directories(plainFolder);
    fs::create_directories(otherDrivesLive);
    diskutil.on({"info", "-plist", plainFolder.string()},
        testing::xmlPlist({{"MountPoint", "/"}, {"VolumeName", "Macintosh HD"}}));
    diskutil.on({"info", "-plist", otherDrivesLive.string()},
        testing::xmlPlist({{"MountPoint", otherDrivesLive.string()}, {"VolumeName", "LIVE"},
            {"DeviceIdentifier", "disk5s3"}, {"VolumeUUID", "5A0F7C2E-0000-4000-8000-0000000000FF"},
            {"ParentWholeDisk", "disk5"}, {"APFSPhysicalStore", "disk4s2"}}));

    for (const fs::path& mountPath : {nothingThere, plainFolder, otherDrivesLive}) {
        const auto unrestored = callOnWorkerThread([&] { return service.restore(manifest, {mountPath.string()}, written); });

        ASSERT_EQ(unrestored.size(), 3u) << mountPath;
        EXPECT_TRUE(std::ranges::all_of(unrestored,
            [](const UnrestoredItem& item) { return item.reason == UnrestoredItem::Reason::volumeNotMounted; }));
        EXPECT_TRUE(!fs::exists(mountPath) || fs::is_empty(mountPath)) << mountPath << " holds what the restore wrote";
    }
}

// Two volumes of the written drive answer to the item's volume name: which one
// the configurations belong on cannot be told, so neither is written, and the
// items are reported, not put back on one of them.
TEST_F(RestoreTest, aVolumeNameTwoVolumesOfTheDriveShareGetsNothingWritten)
{
    const fs::path otherLive = folder / "Other/LIVE";
    fs::create_directories(otherLive);
    diskutil.on({"info", "-plist", otherLive.string()},
        testing::xmlPlist({{"MountPoint", otherLive.string()}, {"VolumeName", "LIVE"}, {"DeviceIdentifier", "disk5s4"},
            {"VolumeUUID", otherLiveUuid}, {"ParentWholeDisk", "disk5"}, {"APFSPhysicalStore", "disk4s2"}}));

    const auto unrestored = callOnWorkerThread(
        [&] { return service.restore(manifest, {newLive.string(), otherLive.string()}, written); });

    ASSERT_EQ(unrestored.size(), 3u);
    EXPECT_TRUE(std::ranges::all_of(unrestored,
        [](const UnrestoredItem& item) { return item.reason == UnrestoredItem::Reason::volumeNameShared; }));
    EXPECT_EQ(loggedLines(logStore).front(),
        "[WARNING] The drive has more than one volume named LIVE, skipping restore of " + iosTemplates);
    EXPECT_TRUE(fs::is_empty(newLive));
    EXPECT_TRUE(fs::is_empty(otherLive));
}

// A power cut once the restore has returned must not take back what it put on
// the drive: every file and folder it wrote, and every folder it made or
// changed, is flushed to the disk before it returns. A flush that fails leaves
// the item off the drive, as a failed copy does, and nothing at its path: a
// part of it there would be taken for the configuration by the next backup.
TEST_F(RestoreTest, everyFileAndFolderWrittenIsOnTheDiskBeforeItReturnsElseTheItemIsNotPutBack)
{
    // The restore's copy of the file, under whatever name it writes it.
    const testing::FlushRecorder flushes([&](const fs::path& path) {
        return path.filename() == "mac.json" && path.string().starts_with(newLive.string());
    });

    const auto unrestored = callOnWorkerThread([&] { return service.restore(manifest, {newLive.string()}, written); });

    EXPECT_THAT(unrestored,
        ElementsAre(UnrestoredItem{BackupItem{macTemplates, "LIVE", true, Status::backed_up}, UnrestoredItem::Reason::copyFailed}));
    EXPECT_THAT(loggedLines(logStore), ::testing::Contains(StartsWith("[WARNING] Failed to restore " + macTemplates + ": ")));
    EXPECT_THAT(namesIn((newLive / macTemplates).parent_path()), ElementsAre("FileSearch Support"))
        << "what the failed copy wrote is left beside the restored database";
    std::vector<fs::path> written;
    for (const std::string& item : {iosTemplates, searchDatabase}) {
        written.push_back(newLive / item);
        if (fs::is_directory(newLive / item))
            for (const auto& entry : fs::recursive_directory_iterator(newLive / item))
                written.push_back(entry.path());
        for (fs::path folder = (newLive / item).parent_path(); folder != newLive.parent_path(); folder = folder.parent_path())
            written.push_back(folder);
    }
    for (const fs::path& path : written)
        EXPECT_TRUE(flushes.wasFlushed(path)) << path << " was written and not flushed";
}

// Restoring onto a disk that fills up, a FAT one as ordinary drives are: the
// database that does not fit leaves nothing at its path, neither a part of it
// nor what the new volume had there, and is reported not put back, while a
// file that fits is put back in its place.
TEST_F(RestoreTest, aCopyThatFillsTheDiskLeavesNothingAtItsPath)
{
    const ::quarn::testing::FatMount fat(folder / "disk", {.imageBytes = 1 << 20});
    if (!fat.mounted())
        GTEST_SKIP() << fat.why();
    const std::string fatLive = fat.path().string();
    diskutil.on({"info", "-plist", fatLive},
        testing::xmlPlist({{"MountPoint", fatLive}, {"VolumeName", "LIVE"}, {"DeviceIdentifier", "disk5s3"},
            {"VolumeUUID", newLiveUuid}, {"ParentWholeDisk", "disk5"}, {"APFSPhysicalStore", "disk4s2"}}));
    // Its folder is not named after the volume: the drive's listing tells where LIVE is.
    const nlohmann::json volume = {{"DeviceIdentifier", "disk5s3"}, {"VolumeName", "LIVE"}, {"MountPoint", fatLive}};
    const nlohmann::json container = {{"DeviceIdentifier", "disk5"}, {"APFSVolumes", nlohmann::json::array({volume})}};
    diskutil.on({"list", "-plist", "/dev/disk4"},
        testing::xmlPlist({{"AllDisksAndPartitions", nlohmann::json::array({container})}}));
    ::quarn::testing::putFile(runFolder() / "LIVE" / searchDatabase, std::string(2 << 20, 'd'));
    ::quarn::testing::putFile(runFolder() / "LIVE" / liveShares, "shares");
    ::quarn::testing::putFile(fat.path() / searchDatabase, "factory database");
    manifest.items = {BackupItem{searchDatabase, "LIVE", false, Status::backed_up},
        BackupItem{liveShares, "LIVE", false, Status::backed_up}};

    const auto unrestored = callOnWorkerThread([&] { return service.restore(manifest, {fatLive}, written); });

    EXPECT_THAT(unrestored, ElementsAre(UnrestoredItem{manifest.items.front(), UnrestoredItem::Reason::copyFailed}));
    EXPECT_THAT(loggedLines(logStore), ::testing::Contains(StartsWith("[WARNING] Failed to restore " + searchDatabase + ": ")));
    EXPECT_THAT(namesIn((fat.path() / searchDatabase).parent_path()), ::testing::IsEmpty());
    EXPECT_EQ(contentOf(fat.path() / liveShares), "shares");
}

// A configuration kept as the link itself, one leading off the drive, is put
// back as that link, though from the backup's folder it leads nowhere; it is
// back only where it leads to something from the drive, else it is reported.
class RestoredLinkTest : public RestoreTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RestoredLinkTest, IsBackOnlyWhereItLeadsToSomething)
{
    const bool leadsSomewhere = GetParam();
    const fs::path saved = runFolder() / "LIVE" / configuration;
    fs::remove_all(saved); // what the failed copy left
    fs::create_directory_symlink("../../../Users/Shared/Configuration", saved);
    manifest.items = {BackupItem{configuration, "LIVE", true, Status::backed_up}};
    if (leadsSomewhere)
        fs::create_directories(newLive.parent_path().parent_path() / "Users/Shared/Configuration");

    const auto unrestored = callOnWorkerThread([&] { return service.restore(manifest, {newLive.string()}, written); });

    EXPECT_EQ(fs::read_symlink(newLive / configuration), "../../../Users/Shared/Configuration");
    if (leadsSomewhere) {
        EXPECT_TRUE(unrestored.empty()) << unrestored.size();
        return;
    }
    EXPECT_THAT(unrestored, ElementsAre(UnrestoredItem{manifest.items.front(), UnrestoredItem::Reason::linkLeadsNowhere}));
    EXPECT_THAT(loggedLines(logStore),
        ElementsAre("[WARNING] Failed to restore " + configuration
                + ": it is a link to ../../../Users/Shared/Configuration, which leads to nothing on the updated drive",
            "[INFO] Configuration restore complete"));
}

INSTANTIATE_TEST_SUITE_P(Leading, RestoredLinkTest, ::testing::Bool(),
    [](const auto& info) { return std::string(info.param ? "Somewhere" : "Nowhere"); });

// What `work` tells went wrong (nothing when all went right), run in a child
// process that may hold no more than `openFiles` descriptors at once, as a
// Mac allows by default: the limit never narrows this test program.
std::string problemsWithOpenFilesLimited(rlim_t openFiles, const std::function<std::string()>& work)
{
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0)
        return std::string("no pipe: ") + std::strerror(errno);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        std::string problems;
        const rlimit few{openFiles, openFiles};
        if (::setrlimit(RLIMIT_NOFILE, &few) != 0)
            problems = std::string("setrlimit: ") + std::strerror(errno);
        else
            try {
                problems = work();
            } catch (const std::exception& error) {
                problems = error.what();
            }
        const bool told = ::write(channel[1], problems.data(), problems.size()) == static_cast<ssize_t>(problems.size());
        ::_exit(told ? 0 : 1);
    }
    ::close(channel[1]);
    std::string problems;
    std::array<char, 4096> buffer{};
    for (ssize_t count = 0; child > 0 && (count = ::read(channel[0], buffer.data(), buffer.size())) > 0;)
        problems.append(buffer.data(), static_cast<std::size_t>(count));
    ::close(channel[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return "no child process";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child ended with status " + std::to_string(status) + ": " + problems;
    return problems;
}

// A configuration folder nested far deeper than the descriptors a Mac allows
// a program by default is backed up, flushed before the write and put back
// whole with no more than those.
TEST_F(BackupServiceTest, aFolderNestedDeeperThanTheOpenFilesAllowedIsBackedUpAndPutBackWhole)
{
    fs::path deep = live / configuration;
    for (int depth = 1; depth <= 400; ++depth) {
        deep /= "d";
        if (depth % 50 == 0)
            ::quarn::testing::putFile(deep / ("level-" + std::to_string(depth) + ".json"), std::to_string(depth));
    }
    ::quarn::testing::putFile(deep / "settings.json", "deepest settings");
    fs::create_symlink("settings.json", deep / "link");
    mountTheNewLive();

    const std::string problems = problemsWithOpenFilesLimited(256, [&] {
        const BackupManifest manifest = service.backup(drive);
        BackupRunRecords(home / "QUARN_TESSEL_BACKUP").recordWriteBegun(manifest);
        std::string found;
        for (const UnrestoredItem& item : service.restore(manifest, {newLive.string()}, written))
            found += "not put back: " + item.item.relativePath + "\n";
        for (const BackupItem& item : manifest.items)
            if (item.status == Status::failed)
                found += "not backed up: " + item.relativePath + "\n";
        return found;
    });

    EXPECT_EQ(problems, "");
    const auto original = ::quarn::testing::folderContents(live / configuration);
    EXPECT_EQ(original.size(), 400u + 8 + 3) << "its folders, a file every 50 levels, two settings and a link";
    EXPECT_EQ(::quarn::testing::folderContents(runFolder() / "LIVE" / configuration), original);
    EXPECT_EQ(::quarn::testing::folderContents(newLive / configuration), original);
}

// The backup leaves the flush of its copies to the record that the write
// begins: by then every file it copied and manifest.json, and every folder
// it made, are on the disk, and each file was flushed once.
TEST_F(BackupServiceTest, eachFileBackedUpIsFlushedOnceBeforeTheWriteIsRecorded)
{
    for (int file = 0; file < 20; ++file)
        ::quarn::testing::putFile(live / macTemplates / "more" / (std::to_string(file) + ".json"), "template");
    const testing::FlushRecorder flushes;

    const BackupManifest manifest = callOnWorkerThread([&] { return service.backup(drive); });
    BackupRunRecords(home / "QUARN_TESSEL_BACKUP").recordWriteBegun(manifest);

    const auto theRecord = [](const fs::path& path) { return path.filename().string().find("write-begun") != std::string::npos; };
    std::vector<fs::path> saved{runFolder(), runFolder().parent_path()};
    for (const auto& entry : fs::recursive_directory_iterator(runFolder()))
        if (!theRecord(entry.path()))
            saved.push_back(entry.path());
    ASSERT_GT(saved.size(), 30u);
    for (const fs::path& path : saved) {
        EXPECT_TRUE(flushes.wasFlushed(path, theRecord)) << path << " was not on the disk before the record";
        if (fs::is_regular_file(path)) {
            EXPECT_EQ(flushes.timesFlushed(path), 1u) << path;
        }
    }
}

} // namespace
} // namespace quarn::updater
