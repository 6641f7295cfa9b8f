#include "updater/core/Services/BackupService.h"

#include "testing/FileContent.h"
#include "testing/OpenGate.h"
#include "updater/core/Services/USBService.h"
#include "updater/core/tests/DiskSandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace quarn::updater {
namespace {

namespace fs = std::filesystem;
using Status = BackupItem::BackupItemStatus;

const std::string liveSettings = "QuarnVesk Resources/Configuration/settings.json";

// When the drive's LIVE volume goes away, and whether it mounts again.
struct EjectCase {
    const char* name;
    bool ejectedBeforeDetection; // else during the backup, after its first copy
    bool mountsAgain;
    friend void PrintTo(const EjectCase& ejectCase, std::ostream* stream) { *stream << ejectCase.name; }
};

// A product drive found by the drive detection, backed up through the
// simulated Mac's disk tool while its LIVE volume is ejected.
class ProductDriveBackupTest : public testing::DiskSandboxTest {
protected:
    void SetUp() override
    {
        DiskSandboxTest::SetUp();
        disk = addProductDrive("QUARN VESK SSD", "QV2024000123", 128'000'000'000ULL);
        live = *mountPointOf("LIVE");
        liveVolume = deviceOfVolume(disk, "LIVE");
        settings = ::quarn::testing::contentOf(live / liveSettings);
        ASSERT_FALSE(settings.empty());
    }

    std::optional<fs::path> mountPointOf(const std::string& volumeName)
    {
        return change([&](platform::Sandbox& sandbox) -> std::optional<fs::path> {
            for (const auto& device : sandbox.devices())
                if (device.physicalDisk == disk && device.volume && device.volume->name == volumeName
                    && !device.mountPoint.empty())
                    return device.mountPoint;
            return std::nullopt;
        });
    }

    void eject() const { DiskTools().diskutil({"unmount", live.string()}); }
    void mountAgain() const { DiskTools().diskutil({"mount", liveVolume}); }

    DriveInfo detectedDrive()
    {
        const auto drives = USBService(logStore, FileManagerService(mac), mac).detectDrives();
        EXPECT_EQ(drives.size(), 1u);
        return drives.empty() ? DriveInfo() : drives.front();
    }

    // The service's lines; the first "Backed up: LIVE/" ejects the volume when the case says so.
    BackupService service(bool ejectDuringTheBackup)
    {
        const auto log = [this, ejectDuringTheBackup](std::string line, QLogger::LogLevel) {
            const std::scoped_lock lock(linesMutex);
            if (ejectDuringTheBackup && line.starts_with("Backed up: LIVE/") && !ejected) {
                ejected = true;
                eject();
            }
            lines.push_back(std::move(line));
        };
        return BackupService(backupHome.path(), FileManagerService(mac), log, [] { return runTime; }, nullptr, DiskTools(),
            mac);
    }

    static constexpr auto runTime = std::chrono::sys_days{std::chrono::March / 1 / 2026} + std::chrono::hours(9);
    ::quarn::testing::TemporaryDirectory backupHome;
    std::string disk;
    std::string liveVolume;
    fs::path live;
    std::string settings;
    std::mutex linesMutex;
    std::vector<std::string> lines;
    bool ejected = false;
};

class BackupOfAnEjectedVolumeTest : public ProductDriveBackupTest, public ::testing::WithParamInterface<EjectCase> {};

TEST_P(BackupOfAnEjectedVolumeTest, ReadsTheVolumeAgainOrStopsNamingIt)
{
    const EjectCase& ejectCase = GetParam();
    if (ejectCase.ejectedBeforeDetection)
        eject();
    const DriveInfo drive = detectedDrive();
    ASSERT_TRUE(std::ranges::any_of(drive.partitions, [&](const PartitionInfo& volume) {
        return volume.name == "LIVE" && volume.mountPoint.has_value() != ejectCase.ejectedBeforeDetection;
    }));
    if (!ejectCase.mountsAgain)
        change([&](platform::Sandbox& sandbox) {
            sandbox.description().faults.calls.push_back({"diskutil", {"mount", liveVolume}, "fail", 1, std::nullopt});
            sandbox.save();
            return 0;
        });
    BackupService backupService = service(!ejectCase.ejectedBeforeDetection);

    if (!ejectCase.mountsAgain) {
        try {
            (void)backupService.backup(drive);
            FAIL() << "the backup of a drive whose LIVE volume is gone succeeded";
        } catch (const VolumeNotMountedError& failure) {
            EXPECT_EQ(failure.volumeName(), "LIVE");
            EXPECT_NE(std::string(failure.what()).find("The volume LIVE "), std::string::npos) << failure.what();
        }
        EXPECT_FALSE(mountPointOf("LIVE"));
        EXPECT_FALSE(fs::exists(backupService.backupRoot() / "2026-03-01T09:00:00Z/manifest.json"));
        return;
    }

    const BackupManifest manifest = backupService.backup(drive);

    ASSERT_EQ(manifest.items.size(), 6u);
    for (const BackupItem& item : manifest.items)
        EXPECT_EQ(item.status, Status::backed_up) << item.volumeName << "/" << item.relativePath;
    EXPECT_EQ(::quarn::testing::contentOf(fs::path(manifest.backupPath) / "LIVE" / liveSettings), settings);
    EXPECT_EQ(mountPointOf("LIVE"), live);
    EXPECT_TRUE(std::ranges::count(lines, "Volume LIVE is not mounted; mounting it again") == 1) << lines.size();
    EXPECT_TRUE(std::ranges::count(lines, "Reading volume LIVE again at " + live.string()) == 1);
    EXPECT_EQ(lines.back(), "Backup complete: 6/6 items");
}

INSTANTIATE_TEST_SUITE_P(Ejected, BackupOfAnEjectedVolumeTest,
    ::testing::Values(EjectCase{"DuringTheBackup", false, true}, EjectCase{"BeforeTheDriveWasFound", true, true},
        EjectCase{"DuringTheBackupAndRefusingToMount", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The volumes the backup read from, which tell the drive right before the
// erase: LIVE and SONOMA, whether or not a row was there, LIVE read again when
// it was ejected before the drive was found, and no other volume of the drive.
struct VolumesReadCase {
    const char* name;
    bool liveRowsGone;
    bool ejectedBeforeDetection;
    friend void PrintTo(const VolumesReadCase& readCase, std::ostream* stream) { *stream << readCase.name; }
};

class VolumesReadTest : public ProductDriveBackupTest, public ::testing::WithParamInterface<VolumesReadCase> {};

TEST_P(VolumesReadTest, AreTheTableVolumesOfTheDrive)
{
    if (GetParam().liveRowsGone)
        for (const char* folder : {"QuarnVesk Resources", "Quarn Tessel Resources"})
            fs::remove_all(live / folder);
    if (GetParam().ejectedBeforeDetection)
        eject();
    const DriveInfo drive = detectedDrive();
    std::vector<std::string> tableVolumes;
    for (const PartitionInfo& volume : drive.partitions)
        if (volume.name == "LIVE" || volume.name == "SONOMA")
            tableVolumes.push_back(volume.volumeUuid);
    ASSERT_EQ(tableVolumes.size(), 2u);
    ASSERT_GT(drive.partitions.size(), 2u) << "the drive has no volume the backup does not read";
    BackupService backupService = service(false);

    const BackupManifest manifest = backupService.backup(drive);

    EXPECT_EQ(std::ranges::count(manifest.items, Status::missing, &BackupItem::status), GetParam().liveRowsGone ? 5 : 0);
    std::vector<std::string> read = manifest.volumesRead.uuids();
    std::ranges::sort(read);
    std::ranges::sort(tableVolumes);
    EXPECT_EQ(read, tableVolumes);
}

INSTANTIATE_TEST_SUITE_P(Backup, VolumesReadTest,
    ::testing::Values(VolumesReadCase{"EveryRowThere", false, false}, VolumesReadCase{"NoRowOnLive", true, false},
        VolumesReadCase{"LiveEjectedBeforeTheDriveWasFound", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// LIVE is ejected while its configuration folder is copied and mounted again
// at the same place while SONOMA's row is copied, so the disk tool tells
// nothing of the absence after the copies. Every row is read from LIVE itself,
// through its root folder or again once it is back: nothing is `failed` or
// `missing`.
TEST_F(ProductDriveBackupTest, RowsReadWhileTheVolumeWasAwayAreReadAgainOnceItIsBack)
{
    const std::string configuration = "QuarnVesk Resources/Configuration";
    // A second file, so that the folder's copy goes on after the first file it opens.
    const fs::path otherSettings = live / configuration / "devices.json";
    std::ofstream(otherSettings) << "devices\n";
    const DriveInfo drive = detectedDrive();
    const fs::path sonomaShares = mountPointOf("SONOMA").value() / "Applications/Quarn Tessel Resources/network_shares.sqlite";
    BackupService backupService = service(false);

    ::quarn::testing::OpenGate settingsGate(live / liveSettings);
    ::quarn::testing::OpenGate otherSettingsGate(otherSettings);
    ::quarn::testing::OpenGate sonomaGate(sonomaShares);
    const auto waitFor = [](const auto& holds) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!holds() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return holds();
    };
    auto away = std::async(std::launch::async, [&] {
        const bool copyingTheFolder = waitFor([&] { return settingsGate.holdsAnOpening() || otherSettingsGate.holdsAnOpening(); });
        if (copyingTheFolder)
            eject();
        settingsGate.release();
        otherSettingsGate.release();
        const bool copyingSonoma = waitFor([&] { return sonomaGate.holdsAnOpening(); });
        if (copyingSonoma)
            mountAgain();
        sonomaGate.release();
        return copyingTheFolder && copyingSonoma;
    });

    const BackupManifest manifest = backupService.backup(drive);

    ASSERT_TRUE(away.get()) << "the copies did not open the gated files";
    ASSERT_EQ(mountPointOf("LIVE"), live);
    ASSERT_EQ(manifest.items.size(), 6u);
    for (const BackupItem& item : manifest.items)
        EXPECT_EQ(item.status, Status::backed_up) << item.volumeName << "/" << item.relativePath;
    const fs::path saved = fs::path(manifest.backupPath) / "LIVE";
    EXPECT_EQ(::quarn::testing::contentOf(saved / liveSettings), settings);
    EXPECT_EQ(::quarn::testing::contentOf(saved / configuration / "devices.json"), "devices\n");
    EXPECT_EQ(lines.back(), "Backup complete: 6/6 items");
}

// A link that the user made on the drive's LIVE volume, in place of a row's
// own entry or of a folder above rows, and what the backup keeps of each row
// below it. A link leads where the system reaches by it, links on the Mac
// followed: a row's own link into the drive is kept as what it leads to, since
// the erase takes that away, and one leading off the drive as the link itself;
// a folder above rows leading off the drive reaches their content there; one
// leading nowhere or round in a loop leaves nothing. The other volumes of the
// drive that links led into are told with the backup.
enum class Saved { whatItLeadsTo, theLinkItself, nothing };

struct LinkCase {
    const char* name;
    const char* linked;  // below LIVE
    const char* movedTo; // where the linked entry's content goes, below the Mac's root; none when it goes nowhere
    const char* target;  // the link's text, "<mac>" standing for the Mac's root, "<live-link>" for a link on the Mac to LIVE
    Status status;       // of each row below `linked`
    Saved saved;         // what the run folder holds for each of them
    const char* ledInto = nullptr; // the other volume of the drive a link led into
    friend void PrintTo(const LinkCase& linkCase, std::ostream* stream) { *stream << linkCase.name; }
};

class LinkOnARowsPathTest : public ProductDriveBackupTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkOnARowsPathTest, IsFollowedWhereTheSystemFollowsIt)
{
    const LinkCase& linkCase = GetParam();
    const fs::path linked = live / linkCase.linked;
    std::vector<std::string> rowsBelow;
    std::map<std::string, std::string> before; // each row's files by path below LIVE, with their bytes
    for (const auto& [volumeName, relativePath] : BackupService::defaultBackupPaths())
        if (volumeName == "LIVE" && relativePath.starts_with(linkCase.linked)) {
            rowsBelow.push_back(relativePath);
            if (!fs::is_directory(live / relativePath))
                before[relativePath] = ::quarn::testing::contentOf(live / relativePath);
            else
                for (const auto& entry : fs::recursive_directory_iterator(live / relativePath))
                    if (entry.is_regular_file())
                        before[entry.path().lexically_relative(live).string()] = ::quarn::testing::contentOf(entry.path());
        }
    ASSERT_FALSE(before.empty());
    std::string target = linkCase.target;
    if (target.starts_with("<mac>"))
        target = root().string() + target.substr(5);
    if (target.starts_with("<live-link>")) {
        const fs::path liveLink = root() / "Users/Shared/LIVE-link";
        fs::create_directories(liveLink.parent_path());
        fs::create_directory_symlink(live, liveLink);
        target = liveLink.string() + target.substr(11);
    }
    if (linkCase.movedTo) {
        fs::create_directories((root() / linkCase.movedTo).parent_path());
        fs::rename(linked, root() / linkCase.movedTo);
    } else {
        fs::remove_all(linked);
    }
    fs::create_directory_symlink(target, linked);
    const DriveInfo drive = detectedDrive();
    // The table volumes, read whatever the links do, and the volume a link led into.
    std::vector<std::string> volumesRead;
    for (const PartitionInfo& volume : drive.partitions)
        if (volume.name == "LIVE" || volume.name == "SONOMA")
            volumesRead.push_back(volume.volumeUuid);
    if (linkCase.ledInto) {
        const std::string device = deviceOfVolume(disk, linkCase.ledInto);
        volumesRead.push_back(change([&](platform::Sandbox& sandbox) { return sandbox.device(device).volume->uuid; }));
    }
    std::ranges::sort(volumesRead);

    const BackupManifest manifest = service(false).backup(drive);

    const fs::path saved = fs::path(manifest.backupPath) / "LIVE";
    ASSERT_EQ(manifest.items.size(), 6u);
    for (const BackupItem& item : manifest.items) {
        const bool below = std::ranges::find(rowsBelow, item.relativePath) != rowsBelow.end();
        EXPECT_EQ(rawValue(item.status), rawValue(below ? linkCase.status : Status::backed_up)) << item.relativePath;
        if (!below)
            continue;
        const fs::path copy = saved / item.relativePath;
        switch (linkCase.saved) {
        case Saved::whatItLeadsTo:
            EXPECT_FALSE(fs::is_symlink(copy)) << copy;
            break;
        case Saved::theLinkItself:
            ASSERT_TRUE(fs::is_symlink(copy)) << copy;
            EXPECT_EQ(fs::read_symlink(copy), target);
            EXPECT_TRUE(item.isDirectory) << "a link to a folder counts as the folder";
            break;
        case Saved::nothing:
            EXPECT_FALSE(fs::exists(fs::symlink_status(copy))) << copy;
            break;
        }
    }
    if (linkCase.saved == Saved::whatItLeadsTo) {
        for (const auto& [file, bytes] : before)
            EXPECT_EQ(::quarn::testing::contentOf(saved / file), bytes) << file;
    }
    std::vector<std::string> read = manifest.volumesRead.uuids();
    std::ranges::sort(read);
    EXPECT_EQ(read, volumesRead);
    EXPECT_TRUE(fs::is_symlink(linked)) << "the backup changed the drive";
}

INSTANTIATE_TEST_SUITE_P(Link, LinkOnARowsPathTest,
    ::testing::Values(
        LinkCase{"RowToAnotherVolumeOfTheDriveByItsFullPath", "QuarnVesk Resources/Configuration",
            "Volumes/QUARN Tessel Data/Konfiguration · 設定", "<mac>/Volumes/QUARN Tessel Data/Konfiguration · 設定",
            Status::backed_up, Saved::whatItLeadsTo, "QUARN Tessel Data"},
        LinkCase{"FolderAboveToAnotherVolumeOfTheDrive", "QuarnVesk Resources/.Support", "Volumes/SONOMA - Data/Support",
            "../../SONOMA - Data/Support", Status::backed_up, Saved::whatItLeadsTo, "SONOMA - Data"},
        LinkCase{"RowThroughALinkOnTheMacBackOntoTheDrive", "QuarnVesk Resources/Configuration",
            "Volumes/LIVE/QuarnVesk Resources/Meine Konfiguration", "<live-link>/QuarnVesk Resources/Meine Konfiguration",
            Status::backed_up, Saved::whatItLeadsTo},
        LinkCase{"RowOffTheDrive", "QuarnVesk Resources/Configuration", "Users/Shared/Configuration",
            "../../../Users/Shared/Configuration", Status::backed_up, Saved::theLinkItself},
        LinkCase{"RowOffTheDriveByItsFullPath", "QuarnVesk Resources/Configuration", "Users/Shared/Configuration",
            "<mac>/Users/Shared/Configuration", Status::backed_up, Saved::theLinkItself},
        LinkCase{"RowLeadingNowhere", "QuarnVesk Resources/Configuration", nullptr, "Configuration réelle",
            Status::missing, Saved::nothing},
        LinkCase{"RowToADriveNotConnected", "QuarnVesk Resources/Configuration", nullptr,
            "<mac>/Volumes/Other Drive/Configuration", Status::missing, Saved::nothing},
        LinkCase{"RowInALoop", "QuarnVesk Resources/Configuration", nullptr, "../QuarnVesk Resources/Configuration",
            Status::missing, Saved::nothing},
        LinkCase{"FolderAboveOffTheDrive", "QuarnVesk Resources/.Support", "Users/Shared/Support",
            "../../../Users/Shared/Support", Status::backed_up, Saved::whatItLeadsTo}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quarn::updater
