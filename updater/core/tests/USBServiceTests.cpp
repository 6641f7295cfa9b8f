/*
 * Tests how external drives are found on a simulated Mac: detectDrives() looks for product drives
 * by their volumes, and scanBlankExternalDrives() offers any large enough external disk for
 * recovery. Each test first shapes the simulated disks, then asks a new service, then compares the
 * drives and often the log lines as well. Further tests cover the choice of serial numbers,
 * running detection on a worker thread, and keeping the boot disk out of the candidates. The last
 * two replace the disk tool with a scripted one to produce replies with missing keys and a failing
 * command.
 */
#include "updater/core/Services/USBService.h"
#include "updater/core/Services/VolumeIdentity.h"

#include "updater/core/tests/DiskSandbox.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace quarn::updater {
namespace {

using platform::PartitionSource;
using platform::SandboxBuilder::BlankKind;
using testing::apfsContainer;
using testing::apfsVolume;
using testing::hfsPartition;

// Present in the product drive's layout but absent from the names the test expects, so detection
// has to leave it out of the partitions.
const PartitionSource efi{"EFI", 209715200, platform::VolumeSource{"EFI", "msdos", {}, {}}, {}};

class USBServiceTest : public testing::DiskSandboxTest {
protected:
    // Builds a new service on each call over the fixture's log store and simulated Mac, so a test
    // may change the disks and call it again without meeting an older service's state.
    USBService service() { return USBService(logStore, FileManagerService(mac), mac); }

    // A set drops repeated identifiers, so comparing its size with the number of partitions
    // reveals a partition listed twice.
    static std::set<std::string> identifiers(const DriveInfo& drive)
    {
        std::set<std::string> result;
        for (const auto& partition : drive.partitions)
            result.insert(partition.identifier);
        return result;
    }

    // Counts whole lines that match exactly, among those messages() returns by default. Debug
    // lines are not among them; they have to be asked for with messages("DEBUG").
    std::size_t count(const std::string& message) const
    {
        const auto lines = messages();
        return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), message));
    }
};

TEST_F(USBServiceTest, AProductDriveWithTwoMountedVolumesIsOneDrive)
{
    // The last list names the volumes that are mounted. Two of the four volumes in the container
    // are, which gives detection two ways to reach the same drive.
    const std::string disk = addDrive("QUARN VESK SSD", "QV2024000123", 128000000000ULL,
        {efi, apfsContainer({apfsVolume("SONOMA", {"System"}), apfsVolume("SONOMA - Data", {"Data"}),
                  apfsVolume("Preboot", {"Preboot"}), apfsVolume("LIVE")})},
        {"LIVE", "SONOMA"});

    const auto drives = service().detectDrives();

    // Two mounted volumes must be merged into one entry, or the user would see the same drive
    // twice.
    ASSERT_EQ(drives.size(), 1u);
    const DriveInfo& drive = drives.front();
    EXPECT_EQ(drive.name, "QUARN VESK SSD");
    EXPECT_EQ(drive.serialNumber, "QV2024000123");
    EXPECT_EQ(drive.physicalDiskNode, "/dev/" + disk);
    EXPECT_NE(drive.diskNode, drive.physicalDiskNode); // the APFS container
    EXPECT_EQ(drive.capacity, 128000000000ULL);
    // Merging must not repeat partitions either: the list and its set of identifiers have to be
    // equally long.
    EXPECT_EQ(drive.partitions.size(), identifiers(drive).size());
    std::set<std::string> names;
    for (const auto& partition : drive.partitions)
        names.insert(partition.name);
    EXPECT_EQ(names, (std::set<std::string>{"SONOMA", "SONOMA - Data", "LIVE"})); // not Preboot
    EXPECT_EQ(drive.usbSerial, "QV2024000123");
    // Volumes that are not mounted are still listed, only without a mount point, so "SONOMA -
    // Data" is in the names above but not here.
    std::set<std::string> mounted;
    for (const auto& partition : drive.partitions)
        if (partition.mountPoint)
            mounted.insert(partition.name);
    EXPECT_EQ(mounted, (std::set<std::string>{"LIVE", "SONOMA"}));
    // The line appears twice for a single drive, in step with its two mounted volumes: merging
    // reduces the result, not the log.
    EXPECT_EQ(count("Detected QUARN VESK drive: QUARN VESK SSD (serial: QV2024000123)"), 2u);
    EXPECT_EQ(messages().front(), "Scanning for QUARN VESK USB drives...");
}

struct NamingCase {
    std::string name;
    std::vector<PartitionSource> partitions;
    std::vector<std::string> mounted;
    bool isProductDrive;
};

void PrintTo(const NamingCase& c, std::ostream* out) { *out << c.name; }

class ProductDriveNamingTest : public USBServiceTest, public ::testing::WithParamInterface<NamingCase> {};

// The media name is a neutral "Some SSD" in every row, so it cannot be what makes a drive a
// product drive.
TEST_P(ProductDriveNamingTest, OnlyTheVolumeNamesDecide)
{
    const NamingCase& c = GetParam();
    addDrive("Some SSD", "SN1", 128000000000ULL, c.partitions, c.mounted);
    EXPECT_EQ(service().detectDrives().size(), c.isProductDrive ? 1u : 0u);
}

// Names are compared whole and without regard to case: "live" counts, "LIVE DATA" does not. A
// volume need not be mounted itself, since "sonoma" is found through its mounted neighbour
// "Stuff", but with nothing mounted the drive is not found at all. The role matters too: a name in
// the Preboot role counts, one in the Recovery role does not.
INSTANTIATE_TEST_SUITE_P(Cases, ProductDriveNamingTest,
    ::testing::Values(NamingCase{"LowerCaseLive", {hfsPartition("live")}, {"live"}, true},
        NamingCase{"LiveData", {hfsPartition("LIVE DATA")}, {"LIVE DATA"}, false},
        NamingCase{"QuarnVesk", {hfsPartition("Quarn Vesk")}, {"Quarn Vesk"}, true},
        NamingCase{"SonomaInThePrebootRole", {apfsContainer({apfsVolume("sonoma", {"Preboot"}), apfsVolume("Stuff")})},
            {"Stuff"}, true},
        NamingCase{"LiveInTheRecoveryRole", {apfsContainer({apfsVolume("LIVE", {"Recovery"}), apfsVolume("Stuff")})},
            {"Stuff"}, false},
        NamingCase{"NothingMounted", {hfsPartition("LIVE")}, {}, false}),
    [](const auto& info) { return info.param.name; });

TEST_F(USBServiceTest, ARecoveryVolumeIsLeftOutOfPartitions)
{
    // The Recovery volume is mounted here, so it is its role or name that keeps it out and not the
    // lack of a mount point.
    addDrive("QUARN VESK SSD", "QV1", 128000000000ULL,
        {apfsContainer({apfsVolume("LIVE"), apfsVolume("Recovery", {"Recovery"})})}, {"LIVE", "Recovery"});
    const auto drives = service().detectDrives();
    ASSERT_EQ(drives.size(), 1u);
    for (const auto& partition : drives.front().partitions)
        EXPECT_NE(partition.name, "Recovery");
    // Without this check, the loop above would also pass on an empty partition list.
    EXPECT_EQ(drives.front().partitions.size(), 1u);
}

TEST_F(USBServiceTest, ADiskWithoutMediaNameIsNamedAfterItsVolume)
{
    addDrive("", "QV1", 128000000000ULL, {hfsPartition("LIVE")}, {"LIVE"});
    const auto drives = service().detectDrives();
    ASSERT_EQ(drives.size(), 1u);
    // Only the displayed name falls back to the volume; modelName keeps the empty media name, so
    // code that reads it must cope with an empty string.
    EXPECT_EQ(drives.front().name, "LIVE");
    EXPECT_EQ(drives.front().modelName, "");
}

// Two drives without a serial of their own both fall back to the first serial
// of the Mac's other USB devices; they are still two drives.
TEST_F(USBServiceTest, TwoDrivesWithTheSameFallbackSerialStayTwo)
{
    change([](platform::Sandbox& sandbox) {
        sandbox.description().usbSerials = {"KEYBOARD01"};
        sandbox.save();
        return 0;
    });
    const std::string first = addDrive("QUARN VESK SSD", std::nullopt, 128000000000ULL, {hfsPartition("LIVE")}, {"LIVE"});
    const std::string second = addDrive("QUARN VESK SSD", std::nullopt, 256000000000ULL, {hfsPartition("LIVE")}, {"LIVE"});

    const auto drives = service().detectDrives();

    ASSERT_EQ(drives.size(), 2u);
    // Name and serial number are equal for both drives, so merging volumes into drives by either
    // of them would lose one; only the disk tells them apart.
    EXPECT_EQ(drives[0].serialNumber, "KEYBOARD01");
    EXPECT_EQ(drives[1].serialNumber, "KEYBOARD01");
    EXPECT_EQ(drives[0].physicalDiskNode, "/dev/" + first);
    EXPECT_EQ(drives[1].physicalDiskNode, "/dev/" + second);
}

// The last resort in choosing a serial number: the drive has none and the registry lists no other
// USB device, so the disk identifier, without "/dev/", takes its place.
TEST_F(USBServiceTest, SerialsFallBackToTheDiskIdentifier)
{
    const std::string disk = addDrive("QUARN VESK SSD", std::nullopt, 128000000000ULL, {hfsPartition("LIVE")}, {"LIVE"});
    const auto drives = service().detectDrives();
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives.front().serialNumber, disk);
    // Zero because count() does not see debug lines; the next check finds the same text among
    // them.
    EXPECT_EQ(count("Found 0 USB device serial(s)"), 0u); // a debug line
    EXPECT_EQ(messages("DEBUG"), (std::vector<std::string>{"Found 0 USB device serial(s)", "Found 1 external volume(s)"}));
}

TEST_F(USBServiceTest, UsbSerialNumbersInRegistryOrderWithoutEmptyOnes)
{
    change([](platform::Sandbox& sandbox) {
        sandbox.description().usbSerials = {"A1", "", "A1", "B2"};
        sandbox.save();
        return 0;
    });
    // Only the empty entry is dropped. The repeated "A1" stays and the order is kept, which
    // matters because the first serial number is the one used as a fallback.
    EXPECT_EQ(service().usbSerialNumbers(), (std::vector<std::string>{"A1", "A1", "B2"}));
}

// Detection waits on the disk tool for every volume: it runs on a worker, and
// its lines reach the log store on the main thread before its result does.
TEST_F(USBServiceTest, DetectionRunsOffTheMainThreadAndItsResultFollowsItsLines)
{
    addDrive("QUARN VESK SSD", "QV1", 128000000000ULL, {hfsPartition("LIVE")}, {"LIVE"});
    QObject receiver;
    const USBService usb = service();
    // Stays empty until the result callback runs, which lets the test tell a timeout from a
    // detection that ended with an error.
    std::optional<Outcome<std::vector<DriveInfo>>> outcome;
    // Taken inside the callback: a count made after the loop could include lines that arrived
    // later than the result and hide a wrong order.
    std::size_t linesWhenApplied = 0;
    QThread* workThread = nullptr;
    QEventLoop loop;
    runOffMainThread(
        receiver,
        [&] {
            // Written on the worker and read on the main thread only after the result has been
            // delivered, so the two accesses do not overlap.
            workThread = QThread::currentThread();
            return usb.detectDrives();
        },
        [&](Outcome<std::vector<DriveInfo>> result) {
            // The result must be applied on the main thread, even though the work ran elsewhere.
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            linesWhenApplied = logStore.logLines().size();
            outcome = std::move(result);
            loop.quit();
        });
    // Ends the loop after 60 seconds if no result comes, so the test fails at the assertion below
    // instead of hanging.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_NE(workThread, QCoreApplication::instance()->thread());
    // The outcome can also hold an error, so its type is checked before std::get, which would
    // throw on the wrong alternative.
    ASSERT_TRUE(std::holds_alternative<std::vector<DriveInfo>>(*outcome));
    EXPECT_EQ(std::get<std::vector<DriveInfo>>(*outcome).size(), 1u);
    EXPECT_EQ(allMessages(), (std::vector<std::string>{"[INFO] Scanning for QUARN VESK USB drives...",
                                 "[DEBUG] Found 1 USB device serial(s)", "[DEBUG] Found 1 external volume(s)",
                                 "[INFO] Detected QUARN VESK drive: QUARN VESK SSD (serial: QV1)"}));
    // All four lines listed above were already in the store when the result was applied.
    EXPECT_EQ(linesWhenApplied, 4u);
}

class RecoveryScanTest : public USBServiceTest {};

TEST_F(RecoveryScanTest, OffersLargeExternalPhysicalDisksOnly)
{
    // One disk for each rule: the first has exactly the minimum size, the second is one byte
    // short, the third is internal and the fourth is virtual. The last two are large enough, so
    // size cannot be the reason they are left out.
    const auto [large, small, internal, virtualDisk] = change([](platform::Sandbox& sandbox) {
        using platform::SandboxBuilder::addBlankDisk;
        return std::tuple{addBlankDisk(sandbox, BlankKind::external, "Portable SSD", "P1", 64000000000ULL),
            addBlankDisk(sandbox, BlankKind::external, "Small SSD", "S1", 63999999999ULL),
            addBlankDisk(sandbox, BlankKind::internal, "Second SSD", std::nullopt, 256000000000ULL),
            addBlankDisk(sandbox, BlankKind::isVirtual, "RAM Disk", std::nullopt, 256000000000ULL)};
    });

    const auto candidates = service().scanBlankExternalDrives();

    ASSERT_EQ(candidates.size(), 1u);
    const DriveInfo& candidate = candidates.front();
    EXPECT_EQ(candidate.diskNode, "/dev/" + large);
    EXPECT_EQ(candidate.physicalDiskNode, "/dev/" + large);
    EXPECT_EQ(candidate.name, "Portable SSD");
    EXPECT_EQ(candidate.serialNumber, "P1");
    EXPECT_EQ(candidate.capacity, 64000000000ULL);
    // A blank disk has no partitions, so its disk node and its physical disk node are the same,
    // unlike those of a drive with an APFS container.
    EXPECT_TRUE(candidate.partitions.empty());
    EXPECT_EQ(candidate.usbSerial, "P1");
    // Only the disk that is too small gets a "skipping" line; the internal and the virtual one are
    // passed over without a line at this level. Both sizes print as 59.6 GB, because one byte
    // disappears in the rounding.
    EXPECT_EQ(messages(), (std::vector<std::string>{"Recovery scan: looking for blank external drives...",
                              "Recovery scan: found external drive: Portable SSD at /dev/" + large + " (59.6 GB)",
                              "Recovery scan: skipping Small SSD at /dev/" + small + " (59.6 GB) — below minimum 64 GB"}));
    (void)internal;
    (void)virtualDisk;
}

// Started from an external product drive, the Mac's boot volume sits in that
// drive's APFS container: neither the container nor the drive is offered, and
// disk0 is never offered either.
TEST_F(RecoveryScanTest, NeverOffersTheBootDiskNorDisk0)
{
    const std::string product = addBootingProductDrive("QUARN VESK SSD", "QV1", 128000000000ULL);
    change([](platform::Sandbox& sandbox) {
        // disk0 made external and large: it is still never a candidate.
        sandbox.description().disks.front().internal = false;
        sandbox.save();
    });
    // One disk that is allowed, so the scan has something to return and an empty result cannot
    // pass for a correct exclusion. Its empty media name also tests the "External Drive" fallback.
    const std::string other = change([](platform::Sandbox& sandbox) {
        return platform::SandboxBuilder::addBlankDisk(sandbox, BlankKind::external, "", "P2", 128000000000ULL);
    });

    const auto candidates = service().scanBlankExternalDrives();

    // A single candidate rules out disk0, the product drive and its container together.
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(candidates.front().diskNode, "/dev/" + other);
    EXPECT_EQ(candidates.front().name, "External Drive");
    EXPECT_NE(candidates.front().diskNode, "/dev/" + product);
}

// Each candidate is named by its own serial, also when another USB device
// comes first in the Mac's registry, so that the backups of one drive are never
// named for another.
TEST_F(RecoveryScanTest, ABlankDriveBesideAnotherUsbDeviceCarriesItsOwnSerial)
{
    const std::string disk = change([](platform::Sandbox& sandbox) {
        using platform::SandboxBuilder::addBlankDisk;
        // Too small to be a candidate itself; it is added first so that its serial number comes
        // first in the registry.
        addBlankDisk(sandbox, BlankKind::external, "USB Stick", "STICK01", 16000000000ULL);
        return addBlankDisk(sandbox, BlankKind::external, "Portable SSD", "SD0001", 128000000000ULL);
    });
    // Confirms the setup: with STICK01 in front, a scan that simply took the first serial number
    // would give the SSD the wrong one and fail below.
    ASSERT_EQ(service().usbSerialNumbers(), (std::vector<std::string>{"STICK01", "SD0001"}));

    const auto candidates = service().scanBlankExternalDrives();

    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(candidates.front().diskNode, "/dev/" + disk);
    EXPECT_EQ(candidates.front().serialNumber, "SD0001");
}

TEST_F(RecoveryScanTest, WithoutUsbSerialsEachCandidateCarriesItsIdentifier)
{
    const std::string disk = change([](platform::Sandbox& sandbox) {
        return platform::SandboxBuilder::addBlankDisk(sandbox, BlankKind::external, "Portable SSD", std::nullopt,
            128000000000ULL);
    });
    const auto candidates = service().scanBlankExternalDrives();
    ASSERT_EQ(candidates.size(), 1u);
    // Without any USB serial number the candidate carries the bare disk identifier, which depends
    // on where the disk is attached and not on the drive itself.
    EXPECT_EQ(candidates.front().serialNumber, disk);
}

// A drive chosen without a USB serial number carries its volumes, so that the
// drive at its place right before the erase can be told to be the one chosen.
TEST_F(RecoveryScanTest, ACandidateWithoutASerialIsToldByItsVolumes)
{
    // The volume is not mounted, so the scan has to list volumes from the disk's layout and not
    // from what is mounted.
    const std::string disk = addDrive("Portable SSD", std::nullopt, 128000000000ULL, {hfsPartition("Untitled")}, {});

    const auto candidates = service().scanBlankExternalDrives();

    ASSERT_EQ(candidates.size(), 1u);
    // Makes sure there is a volume to compare; two blank identities would also match and prove
    // nothing about volumes.
    ASSERT_EQ(candidates.front().partitions.size(), 1u);
    EXPECT_EQ(candidates.front().partitions.front().name, "Untitled");
    // Reads the disk again independently of the scan, so the identity built from the candidate has
    // to agree with one built from the disk.
    const auto now = VolumeIdentities(DiskTools(), mac).driveAt("/dev/" + disk);
    ASSERT_TRUE(now);
    EXPECT_TRUE(driveIdentity(candidates.front()).isSameDriveAs(*now));
}

// Shapes the simulated Mac's tool never prints, through a scripted tool.
TEST_F(RecoveryScanTest, MissingKeysOfTheDiskDescription)
{
    using nlohmann::json;
    using testing::xmlPlist;
    testing::ScriptedTool diskutil(folder / "diskutil");
    // The smallest description that is accepted. The replies below leave out or change keys: disk2
    // has no "Internal" key and is not offered, nor is disk4 with its empty dictionary, while
    // disk3 and disk6 show that a missing or "Unknown" VirtualOrPhysical does not exclude a disk.
    // The failing query for disk5 skips that disk without ending the scan.
    const json large = {{"Internal", false}, {"WholeDisk", true}, {"TotalSize", 100000000000ULL}};
    diskutil.on({"info", "-plist", "/"}, "not a property list")
        .on({"list", "-plist"}, xmlPlist({{"WholeDisks", {"disk0", "disk2", "disk3", "disk4", "disk5", "disk6"}}}))
        .on({"info", "-plist", "/dev/disk2"}, xmlPlist({{"WholeDisk", true}, {"TotalSize", 100000000000ULL}}))
        .on({"info", "-plist", "/dev/disk3"}, xmlPlist(large)) // no media name, no VirtualOrPhysical
        .on({"info", "-plist", "/dev/disk4"}, xmlPlist(json::object()))
        .on({"info", "-plist", "/dev/disk5"}, "Could not find disk", 1)
        .on({"info", "-plist", "/dev/disk6"}, xmlPlist({{"Internal", false}, {"WholeDisk", true},
                                                  {"VirtualOrPhysical", "Unknown"}, {"MediaName", ""},
                                                  {"TotalSize", 100000000000ULL}}))
        .on({"list", "-plist", "/dev/disk3"}, xmlPlist({{"AllDisksAndPartitions", json::array()}}))
        .on({"list", "-plist", "/dev/disk6"}, xmlPlist({{"AllDisksAndPartitions", json::array()}}));
    const USBService usb(logStore, FileManagerService(mac), mac,
        DiskTools(DiskToolPaths{diskutil.path(), "", "", "/usr/bin/touch", "/bin/sh"}));

    const auto candidates = usb.scanBlankExternalDrives();

    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_EQ(candidates[0].diskNode, "/dev/disk3");
    EXPECT_EQ(candidates[0].name, "External Drive");
    // A missing media name and an empty one differ here: disk3 gets "External Drive" as its model
    // name too, while disk6 keeps the empty string.
    EXPECT_EQ(candidates[0].modelName, "External Drive");
    EXPECT_EQ(candidates[1].diskNode, "/dev/disk6");
    EXPECT_EQ(candidates[1].name, "External Drive");
    EXPECT_EQ(candidates[1].modelName, "");
    // An unreadable boot description leaves disk0 as the boot disk: it is never queried.
    for (const auto& call : diskutil.calls())
        EXPECT_NE(call, "info -plist /dev/disk0");
}

// Unlike a failed query for a single disk, a failed listing leaves nothing to scan. The error has
// to reach the caller, who could otherwise take it for "no drives found".
TEST_F(RecoveryScanTest, AFailingListingFailsTheScan)
{
    testing::ScriptedTool diskutil(folder / "diskutil");
    diskutil.on({"info", "-plist", "/"}, testing::xmlPlist({{"ParentWholeDisk", "disk1"}}))
        .on({"list", "-plist"}, "diskutil: busy", 5);
    const USBService usb(logStore, FileManagerService(mac), mac,
        DiskTools(DiskToolPaths{diskutil.path(), "", "", "/usr/bin/touch", "/bin/sh"}));
    try {
        usb.scanBlankExternalDrives();
        // Reached only if nothing was thrown; without it, a scan that swallowed the error would
        // pass.
        FAIL() << "no error";
    } catch (const SysCmdError& error) {
        // The tool's own exit status must arrive unchanged, which also shows that the error came
        // from the listing and not from the boot query, which succeeds here.
        EXPECT_EQ(error.exitCode(), 5);
    }
}

} // namespace
} // namespace quarn::updater
