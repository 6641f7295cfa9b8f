/*
 * Checks the code that reports the macOS version, build, serial number, processor type and free
 * disk space, without asking the real machine. Tests that need machine facts fill a
 * FakeMacPlatform and hand it to the object or function under test, so a result can be traced to a
 * value set a few lines above. The build is different: it comes from a property list written to a
 * temporary folder.
 */
#include "core/Utils/SystemInfo.h"
#include "core/tests/CapturedLog.h"
#include "core/tests/FakeMacPlatform.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <tuple>

namespace quarn {
namespace {

using quarn::testing::FakeMacPlatform;
using quarn::testing::TemporaryDirectory;

std::string plistWithBuild(const std::string& buildEntry)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\"><dict><key>ProductVersion</key><string>14.5</string>" +
           buildEntry + "</dict></plist>\n";
}

TEST(MacOSInfoTest, GivesThreePartVersionWithTheBuildOfTheSystemVersionFile)
{
    TemporaryDirectory folder;
    FakeMacPlatform mac;
    mac.version = {14, 5, 0};
    mac.serialNumber = "C02XQUARN01";
    const auto plist = folder / "SystemVersion.plist";

    // The stream is a temporary, so it is closed and its text written out before the next
    // statement reads the file. The file says 14.5 while 14.5.0 is expected, so a version copied
    // from the file would fail.
    std::ofstream(plist) << plistWithBuild("<key>ProductBuildVersion</key><string>23F79</string>");
    const auto facts = MacOSInfo(mac, plist).getOSVersionAndBuild();
    ASSERT_TRUE(facts.has_value());
    EXPECT_EQ(facts->version, "14.5.0");
    EXPECT_EQ(facts->build, "23F79");
    EXPECT_EQ(MacOSInfo(mac, plist).getMacSerialNumber(), "C02XQUARN01");

    // A build that is not text, no build at all and a file that cannot be parsed each empty the
    // whole result, even though the platform still gives a version.
    for (const auto& broken : {plistWithBuild("<key>ProductBuildVersion</key><integer>7</integer>"),
                               plistWithBuild(""), std::string("not a property list")}) {
        std::ofstream(plist) << broken;
        EXPECT_FALSE(MacOSInfo(mac, plist).getOSVersionAndBuild().has_value()) << broken;
    }
    EXPECT_FALSE(MacOSInfo(mac, folder / "missing.plist").getOSVersionAndBuild().has_value());
}

TEST(SystemVersionTest, ComparesMajorThenMinorThenPatch)
{
    const SystemVersion version({14, 5, 0});
    // 13.9.9 passes because the major number settles it before 9 is compared with 5, and 14.4.99
    // passes because the minor number does.
    const std::vector<std::tuple<int, int, int, bool>> cases{
        {14, 5, 0, true}, {13, 9, 9, true}, {14, 4, 99, true}, {14, 6, 0, false}, {15, 0, 0, false}, {14, 5, 1, false}};
    for (const auto& [major, minor, patch, expected] : cases)
        EXPECT_EQ(version.isAtLeast(major, minor, patch), expected) << major << "." << minor << "." << patch;
}

TEST(MacArchitectureTest, ReadsRawValuesExactlyAndTheHardwareNameByContent)
{
    EXPECT_EQ(macArchitecture("ARM64"), std::nullopt);
    EXPECT_EQ(macArchitecture("unknown"), MacArchitecture::unknown);
    EXPECT_EQ(macArchitecture("x86_64"), MacArchitecture::intel);
    EXPECT_EQ(rawValue(MacArchitecture::appleSilicon), "arm64");

    FakeMacPlatform mac;
    // The explicit length of 12 keeps the text after the null character; a search running past
    // that null would find x86_64 and answer intel.
    for (const auto& [machine, expected] : std::vector<std::pair<std::string, MacArchitecture>>{
             {"arm64", MacArchitecture::appleSilicon},
             {"arm64e", MacArchitecture::appleSilicon},
             {"x86_64", MacArchitecture::intel},
             {std::string("riscv\0x86_64", 12), MacArchitecture::unknown}}) {
        mac.hardwareName = machine;
        EXPECT_EQ(currentMacArchitecture(mac), expected) << machine;
    }
    mac.hardwareName = "arm64";
    mac.t2 = true;
    EXPECT_TRUE(Platform(mac).isAppleSilicon());
    EXPECT_TRUE(Platform(mac).hasT2());
}

TEST(DiskUtilTest, CountsOnlyWholeGibibytesOfFreeSpace)
{
    FakeMacPlatform mac;
    const DiskUtil disks(mac);
    // 10 GiB is 10,737,418,240 bytes, so one byte less holds 9 whole GiB and fails a minimum of
    // 10.
    mac.capacities["/Volumes/LIVE"] = {std::uint64_t{64} << 30, 10'737'418'239};
    EXPECT_EQ(disks.availableDiskSpace("/Volumes/LIVE"), 10'737'418'239);
    EXPECT_FALSE(disks.checkMinimumDiskSpaceAvailbe("/Volumes/LIVE", 10));
    EXPECT_TRUE(disks.checkMinimumDiskSpaceAvailbe("/Volumes/LIVE", 9));

    mac.capacities["/Volumes/LIVE"].available = 10'737'418'240;
    EXPECT_TRUE(disks.checkMinimumDiskSpaceAvailbe("/Volumes/LIVE", 10));
    EXPECT_TRUE(disks.checkMinimumDiskSpaceAvailbe("/Volumes/LIVE", 0));

    mac.capacities["/Volumes/Unreported"] = {};
    EXPECT_FALSE(disks.availableDiskSpace("/Volumes/Unreported").has_value());
    // A volume with no entry fails even a minimum of 0, which a known capacity passes: an unknown
    // size does not count as enough.
    EXPECT_FALSE(disks.checkMinimumDiskSpaceAvailbe("/Volumes/Gone", 0));
    EXPECT_NE(quarn::testing::capturedLog().find("Failed to get available capacity: "), std::string::npos);
}

} // namespace
} // namespace quarn
