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

} // namespace
} // namespace quarn::updater
