#include "platform/tests/SimulatedMacFixture.h"

#include "platform/HostPaths.h"
#include "platform/SimulatedMac.h"
#include "platform/SimulatedPrivilegedTask.h"

#include <csignal>
#include <fstream>
#include <future>
#include <set>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quarn::platform::testing {
namespace {

class SimulatedMacFactsTest : public SimulatedMacTest {
protected:
    // folder_ belongs to the base class, so it exists when this initializer runs. The object is
    // made before SetUp(), which is why it gets only the path here.
    SimulatedMac mac_{folder_.path()};
};

TEST_F(SimulatedMacFactsTest, SystemFactsComeFromTheSandbox)
{
    EXPECT_EQ(mac_.operatingSystemVersion(), (OperatingSystemVersion{14, 5, 0}));
    EXPECT_EQ(mac_.machineHardwareName(), "arm64");
    EXPECT_EQ(mac_.platformSerialNumber(), "C02SIMMAC0Q1");
    EXPECT_FALSE(mac_.hasT2Controller());
    EXPECT_TRUE(fs::exists(HostPaths::systemVersionPlist()));
    EXPECT_EQ(HostPaths::diskutil(), toolPath("diskutil"));
}

TEST_F(SimulatedMacFactsTest, MountedVolumesTellTheBootVolumeFromTheProductDrive)
{
    const auto volumes = mac_.mountedVolumes(VolumeEnumerationOptions::none);
    ASSERT_TRUE(volumes);
    // With the name as key, the later of two volumes with the same name wins. Each name is checked
    // with contains() first, because operator[] would add an empty record for an absent one.
    std::map<std::string, MountedVolume> byName;
    for (const auto& volume : *volumes)
        byName[volume.name.value_or("")] = volume;
    ASSERT_TRUE(byName.contains("Macintosh HD"));
    EXPECT_EQ(byName["Macintosh HD"].mountPoint, "/");
    EXPECT_EQ(byName["Macintosh HD"].isInternal, true);
    EXPECT_EQ(mac_.volumeUuid("/"), byName["Macintosh HD"].uuid);
    ASSERT_TRUE(byName.contains("LIVE"));
    EXPECT_EQ(byName["LIVE"].isInternal, false);
    EXPECT_EQ(byName["LIVE"].typeName, "apfs");
    EXPECT_TRUE(byName["LIVE"].creationDate.has_value());
}

// The start-up disk's Data, Preboot and VM volumes are mounted hidden; the
// product drive's Preboot and Recovery are not mounted at all.
TEST_F(SimulatedMacFactsTest, HiddenVolumesAreLeftOutOnlyWhenAskedTo)
{
    auto listed = [&](VolumeEnumerationOptions options) {
        // A multiset keeps duplicates, so a volume that is listed twice makes the comparison fail.
        std::multiset<std::pair<std::string, std::string>> volumes; // name, mount point
        const auto mounted = mac_.mountedVolumes(options);
        // ASSERT_TRUE cannot be used in a lambda that returns a value; value() ends the test by
        // throwing when there is no list.
        for (const auto& volume : mounted.value())
            volumes.emplace(volume.name.value_or(""), volume.mountPoint.string());
        return volumes;
    };
    // The boot volume is reported as "/", but its hidden companions carry their real paths below
    // the sandbox root.
    const fs::path systemVolumes = root() / "System" / "Volumes";
    const std::multiset<std::pair<std::string, std::string>> visible{
        {"Macintosh HD", "/"},
        {"SONOMA", mountPointOf(productDisk_, "SONOMA")},
        {"SONOMA - Data", mountPointOf(productDisk_, "SONOMA - Data")},
        {"LIVE", mountPointOf(productDisk_, "LIVE")},
        {"QUARN Tessel Data", mountPointOf(productDisk_, "QUARN Tessel Data")}};
    auto everything = visible;
    everything.insert({{"Macintosh HD - Data", (systemVolumes / "Data").string()},
                       {"Preboot", (systemVolumes / "Preboot").string()},
                       {"VM", (systemVolumes / "VM").string()}});

    EXPECT_EQ(listed(VolumeEnumerationOptions::none), everything);
    EXPECT_EQ(listed(VolumeEnumerationOptions::skipHiddenVolumes), visible);

    // A volume the disk tool mounts again is no longer hidden.
    ASSERT_EQ(runTool("diskutil", {"unmount", (systemVolumes / "VM").string()}).status, 0);
    EXPECT_EQ(listed(VolumeEnumerationOptions::none).count({"VM", (systemVolumes / "VM").string()}), 0u);
    const std::string container = containerOf("disk0");
    // An unmounted volume has no mount point to name it by, so the device identifier is used. The
    // tool mounts it under Volumes, not back in System/Volumes.
    ASSERT_EQ(runTool("diskutil", {"mount", container + "s5"}).status, 0);
    const auto remounted = mountPointOf("disk0", "VM");
    EXPECT_EQ(remounted, (root() / "Volumes" / "VM").string());
    EXPECT_EQ(listed(VolumeEnumerationOptions::skipHiddenVolumes).count({"VM", remounted}), 1u);
}

TEST(SandboxDescriptionTest, AMountWithoutTheHiddenKeyIsVisibleAndTheKeyIsKept)
{
    const nlohmann::json older = {{"device", "disk1s2"}, {"disk", "disk0"}, {"volumeUuid", "UUID-DATA"},
                                  {"mountPoint", "/System/Volumes/Data"}};
    const auto mount = older.get<MountRecord>();
    EXPECT_EQ(mount.mountPoint, "/System/Volumes/Data");
    EXPECT_FALSE(mount.hidden);

    MountRecord hidden = mount;
    hidden.hidden = true;
    // Goes out to JSON and back, so it fails when either the writer or the reader drops the key.
    EXPECT_TRUE(nlohmann::json(hidden).get<MountRecord>().hidden);
    EXPECT_THROW(nlohmann::json({{"device", "disk1s2"}}).get<MountRecord>(), nlohmann::json::exception);
}

TEST_F(SimulatedMacFactsTest, TheRegistryLeadsFromEveryMediaToItsUsbSerial)
{
    const auto devices = mac_.usbDevices();
    ASSERT_TRUE(devices);
    std::vector<std::string> serials;
    for (const auto& device : *devices)
        serials.push_back(device.serialNumber.value_or(""));
    // The comparison fixes the order too: the product drive comes before the blank disk. A device
    // without a serial number would show as an empty string.
    EXPECT_EQ(serials, (std::vector<std::string>{"QV-SERIAL-1", "BLANK-SERIAL-2"}));

    const std::string container = containerOf(productDisk_);
    // Covers the physical disk, one of its partitions, the container stored on it and a volume of
    // that container. Steps without a serial number stay in the chain as empty optionals, so the
    // front is empty and the USB serial number is at the back.
    for (const std::string& media : {productDisk_, productDisk_ + "s2", container, container + "s1"}) {
        const auto parents = mac_.mediaParentUsbSerialNumbers(media);
        ASSERT_TRUE(parents) << media;
        ASSERT_FALSE(parents->empty());
        EXPECT_EQ(parents->back(), "QV-SERIAL-1") << media;
        EXPECT_FALSE(parents->front().has_value()) << media;
    }
    // An internal disk is known but has no serial number in its chain, whereas the unknown disk99
    // below yields no chain at all.
    const auto internal = mac_.mediaParentUsbSerialNumbers("disk0");
    ASSERT_TRUE(internal);
    for (const auto& serial : *internal)
        EXPECT_FALSE(serial.has_value());
    EXPECT_FALSE(mac_.mediaParentUsbSerialNumbers("disk99"));
}

TEST_F(SimulatedMacFactsTest, CapacityIsThatOfTheVolumeHoldingThePath)
{
    const fs::path live = mountPointOf(productDisk_, "LIVE");
    const auto capacity = mac_.volumeCapacity(live / "QuarnVesk Resources");
    // 32 shifted left by 30 is 34,359,738,368 bytes, or 32 GiB: the size of the whole volume,
    // although the path asked about is a folder inside it.
    EXPECT_EQ(capacity.total, 32ull << 30);
    ASSERT_TRUE(capacity.available);
    EXPECT_LT(*capacity.available, *capacity.total);
    // A missing path is an error; the lookup does not fall back on the volume that would have held
    // it.
    EXPECT_THROW(mac_.volumeCapacity(live / "missing"), fs::filesystem_error);
}

TEST_F(SimulatedMacFactsTest, WorkspaceSetsOnlyReadableIconsInsideTheSandbox)
{
    const fs::path live = mountPointOf(productDisk_, "LIVE");
    const fs::path icon = live / ".VolumeIcon.icns";
    const fs::path text = live / "QuarnVesk Resources/version.txt";
    EXPECT_TRUE(mac_.isReadableImage(icon));
    EXPECT_FALSE(mac_.isReadableImage(text));
    EXPECT_FALSE(mac_.setIcon(text, live));
    // The icon is good here, so the refusal comes from the target, which lies outside the sandbox.
    EXPECT_FALSE(mac_.setIcon(icon, "/tmp"));
    EXPECT_TRUE(mac_.setIcon(icon, live));
    // Opens the sandbox afresh, so this sees what setIcon() stored on disk. The entry is keyed by
    // the canonical path.
    EXPECT_EQ(Sandbox(folder_.path()).description().customIcons.count(fs::canonical(live).string()), 1u);

    ASSERT_EQ(runTool("macsim", {"fault", "set-icon", "refuse"}).status, 0);
    // The same call succeeded a few lines above, so only the fault switch can make it fail.
    EXPECT_FALSE(mac_.setIcon(icon, live));
}

TEST_F(SimulatedMacFactsTest, SpotlightKnowsOnlyTheFilesItsDescriptionHolds)
{
    const fs::path live = mountPointOf(productDisk_, "LIVE");
    const fs::path indexed = live / "QuarnVesk Resources/version.txt";
    {
        // The edit must be saved before mac_ looks at the folder. The inner block also ends this
        // object's life before then.
        Sandbox sandbox(folder_.path());
        sandbox.description().spotlightItems[fs::canonical(indexed).string()] = nlohmann::json::parse(R"({
            "kMDItemDateAdded": {"date": "2024-05-01T14:03:22.517Z"},
            "kMDItemLastUsedDate": {"date": "2024-05-02T08:00:00Z"},
            "kMDItemFSSize": 42, "kMDItemFSNodeID": 18446744073709551615,
            "kMDItemDisplayName": "version.txt", "kMDItemRatio": 0.5,
            "kMDItemBroken": {"date": "yesterday"}})");
        sandbox.save();
    }

    const auto item = mac_.spotlightItem(indexed);
    ASSERT_TRUE(item);
    using namespace std::chrono;
    // The fraction .517 must survive as 517 milliseconds; the second date has no fraction and must
    // parse as well.
    EXPECT_EQ(std::get<system_clock::time_point>(item->at("kMDItemDateAdded")),
              sys_days{2024y / May / 1} + 14h + 3min + 22s + 517ms);
    EXPECT_EQ(std::get<system_clock::time_point>(item->at("kMDItemLastUsedDate")), sys_days{2024y / May / 2} + 8h);
    EXPECT_EQ(std::get<std::int64_t>(item->at("kMDItemFSSize")), 42);
    // This is the largest 64-bit unsigned value and does not fit int64_t, so it arrives as
    // uint64_t, while 42 above arrives as int64_t. std::get throws when the variant holds another
    // type, so these lines check types as well as values.
    EXPECT_EQ(std::get<std::uint64_t>(item->at("kMDItemFSNodeID")), 18446744073709551615u);
    EXPECT_EQ(std::get<std::string>(item->at("kMDItemDisplayName")), "version.txt");
    EXPECT_EQ(std::get<double>(item->at("kMDItemRatio")), 0.5);
    // A date that cannot be parsed costs only its own attribute; the others are still delivered.
    EXPECT_FALSE(item->contains("kMDItemBroken"));
    EXPECT_EQ(spotlightItemFromJSON(spotlightItemToJSON(*item)), *item);

    // This file exists on the volume but has no entry in the description, so no item is made up
    // from the file itself.
    EXPECT_FALSE(mac_.spotlightItem(live / ".VolumeIcon.icns"));
    EXPECT_FALSE(mac_.spotlightItem("/etc/hostname"));
}

TEST_F(SimulatedMacFactsTest, ASpotlightSearchReadsTheItemsBelowAFolder)
{
    // Made canonical once, so that the stored keys, the folder searched and the relative paths
    // below all share one spelling.
    const fs::path live = fs::canonical(mountPointOf(productDisk_, "LIVE"));
    {
        Sandbox sandbox(folder_.path());
        // The third path only appends "2" to the folder's name: it begins with the same characters
        // but lies in a sibling folder, so a plain string prefix test would wrongly find it.
        for (const fs::path& path : {live / "a.txt", live / "deep/b.txt", fs::path(live.string() + "2/c.txt")})
            sandbox.description().spotlightItems[path.string()] = {{"kMDItemFSName", path.filename().string()}};
        sandbox.save();
    }
    std::vector<std::string> found;
    for (const auto& [path, item] : readSpotlightIndex(folder_.path(), live))
        found.push_back(path.lexically_relative(live).string() + " " + std::get<std::string>(item.at("kMDItemFSName")));
    EXPECT_EQ(found, (std::vector<std::string>{"a.txt a.txt", "deep/b.txt b.txt"})) << "a neighbour's name is no folder";
    EXPECT_THROW(readSpotlightIndex(folder_ / "missing", live), SandboxError);
}

TEST_F(SimulatedMacFactsTest, PrivilegedTasksFollowTheAdministratorRightsAnswer)
{
    // A refused or failed start comes back as the result of launch(), with no exception and no
    // running process.
    for (const auto& [answer, expected] : std::vector<std::pair<std::string, int>>{
             {"denied", PrivilegedTask::authorizationDenied}, {"failing", PrivilegedTask::launchFailed}}) {
        ASSERT_EQ(runTool("macsim", {"fault", "admin", answer}).status, 0);
        auto task = mac_.makePrivilegedTask();
        EXPECT_EQ(task->launch("/bin/echo", {"hi"}), expected) << answer;
        EXPECT_FALSE(task->isRunning());
    }

    ASSERT_EQ(runTool("macsim", {"fault", "admin", "granted"}).status, 0);
    auto task = mac_.makePrivilegedTask();
    std::promise<int> finished;
    // Set before launch(), since a short program could end before a later call. The handler refers
    // to finished, which is destroyed before task, so the get() below must hold the test until the
    // status has been delivered.
    task->setTerminationHandler([&](int status) { finished.set_value(status); });
    ASSERT_EQ(task->launch("/bin/sh", {"-c", "echo 42%; exit 3"}), PrivilegedTask::launchSucceeded);
    std::string output;
    char buffer[64];
    // Reads until the pipe ends before waiting for the exit; a program that filled an unread pipe
    // would block and never exit.
    for (ssize_t count; (count = read(task->outputDescriptor(), buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(count));
    EXPECT_EQ(output, "42%\n");
    EXPECT_EQ(task->waitUntilExit(), 3);
    EXPECT_EQ(finished.get_future().get(), 3);
    EXPECT_EQ(task->description(), "/bin/sh -c echo 42%; exit 3");
}

// Whether the process runs: it exists and is no zombie waiting to be reaped.
bool isAlive(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    // The file cannot be opened once the process is gone, so a failed read means that it is not
    // alive.
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
        return false;
    // The name in parentheses may itself contain spaces or a parenthesis, so the search starts
    // from the last one. In "4242 (sleep) S 1" that is index 11, and the state letter is at index
    // 13.
    return line.at(line.rfind(')') + 2) != 'Z';
}

TEST_F(SimulatedMacFactsTest, TerminatingARunningTaskEndsEverythingItStarted)
{
    auto task = mac_.makePrivilegedTask();
    // A shell that waits for a slow program of its own, as a copy command does.
    ASSERT_EQ(task->launch("/bin/sh", {"-c", "sleep 30 & echo $!; wait"}), PrivilegedTask::launchSucceeded);
    std::string firstLine;
    // Stops right at the newline. Reading on to the end would block until sleep exits, because it
    // holds the same pipe open.
    for (char c; firstLine.find('\n') == std::string::npos && read(task->outputDescriptor(), &c, 1) == 1;)
        firstLine += c;
    // The shell prints the number after starting sleep, so the slow program already exists when
    // terminate() is called.
    const pid_t grandchild = std::stoi(firstLine);
    EXPECT_TRUE(task->isRunning());
    EXPECT_TRUE(isAlive(grandchild));

    task->terminate();
    // Death by a signal is reported as 128 plus its number, the shell's convention: 128 + 15 = 143
    // for SIGTERM.
    EXPECT_EQ(task->waitUntilExit(), 128 + SIGTERM);
    EXPECT_FALSE(task->isRunning());
    // A signal takes effect some time after it is sent, and the shell's end does not wait for
    // sleep. This allows 100 turns of 20 ms, about two seconds, far less than sleep's own 30.
    for (int attempt = 0; attempt < 100 && isAlive(grandchild); ++attempt)
        usleep(20000);
    // Must stop the test here, since the read below would block while the grandchild lived.
    ASSERT_FALSE(isAlive(grandchild));
    // The pipe ends with the grandchild, which shared it.
    char rest[16];
    EXPECT_EQ(read(task->outputDescriptor(), rest, sizeof rest), 0);
    // Once the program has ended and been reaped, terminate() signals nothing.
    task->terminate();
    EXPECT_EQ(task->exitStatus(), 128 + SIGTERM);
}

TEST(FileArchiveTest, EntriesThatLeaveTheirVolumeAreRefused)
{
    quarn::testing::TemporaryDirectory folder;
    std::ofstream(folder / "image") << "payload";
    // Three ways out of the folder: climbing directly, an absolute path, which replaces the folder
    // when joined to it, and a climb behind an ordinary name, as "a/../../escaped" reduces to
    // "../escaped".
    for (const char* path : {"../escaped", "/etc/escaped", "a/../../escaped"}) {
        const std::vector<ArchiveEntry> entries{{path, false, 0, 7}};
        EXPECT_THROW(FileArchive::extract(folder / "image", entries, folder / "volume"), std::runtime_error) << path;
    }
    // Both relative paths would land here, one level above the volume folder.
    EXPECT_FALSE(fs::exists(folder / "escaped"));
    EXPECT_FALSE(fs::exists("/etc/escaped"));
}

} // namespace
} // namespace quarn::platform::testing
