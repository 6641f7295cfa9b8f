#include "updater/core/Services/PartitionQueries.h"

#include "updater/core/Errors/ImageRestoreError.h"
#include "updater/core/tests/DiskSandbox.h"

#include <gtest/gtest.h>

namespace quarn::updater {
namespace {

using nlohmann::json;
using testing::xmlPlist;

// Listings of shapes the simulated Mac's tool never prints.
class ScriptedPartitionQueriesTest : public testing::LoggedTest {
protected:
    PartitionQueries queries() const
    {
        // Built anew for each query and pointed at the scripted tool, so a query sees whatever
        // answer was set last.
        return PartitionQueries(DiskTools(DiskToolPaths{diskutil.path(), "", "", "/usr/bin/touch", "/bin/sh"}));
    }

    void listing(const json& allDisksAndPartitions)
    {
        // The arguments are fixed, so this serves only queries about /dev/disk4.
        diskutil.on({"list", "-plist", "/dev/disk4"}, xmlPlist({{"AllDisksAndPartitions", allDisksAndPartitions}}));
    }

    std::string dataPartitionOrError()
    {
        // Folds both outcomes into one string, such as "disk4s3 HFS" or the error's description,
        // so one table covers finds and failures. Other exception types are not caught and fail
        // the test.
        try {
            const DataPartition found = queries().findDataPartition("/dev/disk4");
            return found.identifier + (found.isAPFS ? " APFS" : " HFS");
        } catch (const ImageRestoreError& error) {
            return error.errorDescription();
        }
    }

    ::quarn::testing::TemporaryDirectory folder;
    // Declared after `folder`, since its path is built from it and it must be destroyed first.
    testing::ScriptedTool diskutil{folder / "diskutil"};
};

TEST_F(ScriptedPartitionQueriesTest, FindsTheDataPartition)
{
    struct Case {
        const char* name;
        // nlohmann::json reads a braced list as an object when every element is a pair starting
        // with a string, and as an array otherwise. The extra outer braces in the tables therefore
        // make an array holding one entry.
        json entries;
        std::string expected;
    };
    // Neither its name nor its content matches, so the search has to step over it.
    const json efi = {{"VolumeName", "EFI"}, {"Content", "EFI"}, {"DeviceIdentifier", "disk4s1"}};
    // A match on an APFS volume yields the identifier of its entry, disk5, and falls back to the
    // volume's own disk5s1 only when the entry has none. Names match in any case and anywhere in
    // the text, so "Metadata" is taken before "data". The content type is compared without regard
    // to case as well, and a partition without one counts as HFS.
    for (const auto& [name, entries, expected] : std::vector<Case>{
             {"HFSPartition",
                 {{{"DeviceIdentifier", "disk4"},
                     {"Partitions", {efi, {{"VolumeName", "QUARN Tessel Data"}, {"Content", "Apple_HFS"},
                                              {"DeviceIdentifier", "disk4s3"}}}}}},
                 "disk4s3 HFS"},
             {"APFSVolumeOfAContainerEntry",
                 {{{"DeviceIdentifier", "disk5"},
                     {"APFSVolumes", {{{"VolumeName", "QUARN Tessel Data"}, {"DeviceIdentifier", "disk5s1"}}}}}},
                 "disk5 APFS"},
             {"APFSVolumeOfAnEntryWithoutIdentifier",
                 {{{"APFSVolumes", {{{"VolumeName", "QUARN Tessel Data"}, {"DeviceIdentifier", "disk5s1"}}}}}},
                 "disk5s1 APFS"},
             {"AnyCaseAndAnyNameWithData",
                 {{{"Partitions", {{{"VolumeName", "Metadata"}, {"Content", "apple_apfs"}, {"DeviceIdentifier", "disk4s2"}},
                                      {{"VolumeName", "data"}, {"DeviceIdentifier", "disk4s3"}}}}}},
                 "disk4s2 APFS"},
             {"AMatchWithoutIdentifierIsPassedOver",
                 {{{"Partitions", {{{"VolumeName", "DATA"}}, {{"VolumeName", "Data 2"}, {"DeviceIdentifier", "disk4s3"}}}}}},
                 "disk4s3 HFS"},
             {"PartitionsBeforeVolumesOfTheSameEntry",
                 {{{"DeviceIdentifier", "disk4"},
                     {"APFSVolumes", {{{"VolumeName", "Data"}, {"DeviceIdentifier", "disk4s9"}}}},
                     {"Partitions", {{{"VolumeName", "Data"}, {"DeviceIdentifier", "disk4s2"}}}}}},
                 "disk4s2 HFS"},
             {"NoMatch", {{{"Partitions", {efi}}}}, "Partition not found: QUARN Tessel Data"},
             {"EmptyListing", json::array(), "Partition not found: QUARN Tessel Data"},
         }) {
        // Replaces the answer of the previous round, so each case sees only its own entries.
        listing(entries);
        EXPECT_EQ(dataPartitionOrError(), expected) << name;
    }
    // A listing without the AllDisksAndPartitions key is told apart from one without a match: the
    // error names "data" here, not the full volume name.
    diskutil.on({"list", "-plist", "/dev/disk4"}, xmlPlist({{"WholeDisks", {"disk4"}}}));
    EXPECT_EQ(dataPartitionOrError(), "Partition not found: data");
}

TEST_F(ScriptedPartitionQueriesTest, TellsWhetherADiskHoldsAPFS)
{
    struct Case {
        const char* name;
        json entries;
        bool isAPFS;
    };
    // The presence of APFSVolumes is enough, even with an empty list. Without it the partitions'
    // content decides, and one that has no content, like "x", must not disturb the answer.
    for (const auto& [name, entries, isAPFS] : std::vector<Case>{
             {"EmptyVolumeList", {{{"APFSVolumes", json::array()}}}, true},
             {"APFSPartition", {{{"Partitions", {{{"Content", "Apple_APFS"}}}}}}, true},
             {"HFSOnly", {{{"Partitions", {{{"Content", "Apple_HFS"}}, {{"VolumeName", "x"}}}}}}, false},
         }) {
        listing(entries);
        EXPECT_EQ(queries().isAPFSDisk("/dev/disk4"), isAPFS) << name;
    }
    // A failed command and unreadable output must both throw; returning false would pass them off
    // as a disk without APFS.
    diskutil.on({"list", "-plist", "/dev/disk4"}, "busy", 1);
    EXPECT_THROW(queries().isAPFSDisk("/dev/disk4"), SysCmdError);
    diskutil.on({"list", "-plist", "/dev/disk4"}, "no property list");
    EXPECT_THROW(queries().isAPFSDisk("/dev/disk4"), PropertyListError);
}

// "disk41s2" is a slice of disk41, not of disk4.
TEST_F(ScriptedPartitionQueriesTest, ContainersAreMatchedToTheWholeDisk)
{
    // Two containers lie on disk4 and one on disk41, whose slice name also begins with "disk4".
    // The only volume of disk6 has no identifier, so disk6 adds nothing to the volumes but still
    // appears among the container references.
    diskutil.on({"apfs", "list", "-plist"},
        xmlPlist({{"Containers",
            {{{"ContainerReference", "disk5"}, {"DesignatedPhysicalStore", "disk4s2"},
                 {"Volumes", {{{"DeviceIdentifier", "disk5s1"}}, {{"Name", "no identifier"}}, {{"DeviceIdentifier", "disk5s2"}}}}},
                {{"ContainerReference", "disk42"}, {"DesignatedPhysicalStore", "disk41s2"},
                    {"Volumes", {{{"DeviceIdentifier", "disk42s1"}}}}},
                {{"ContainerReference", "disk6"}, {"DesignatedPhysicalStore", "disk4s3"},
                    {"Volumes", {{{"Name", "no identifier"}}}}}}}}));
    // The device path and the bare name must give the same result.
    for (const std::string disk : {"/dev/disk4", "disk4"}) {
        EXPECT_EQ(queries().apfsVolumes(disk), (std::vector<std::string>{"disk5s1", "disk5s2"}));
        EXPECT_EQ(queries().apfsContainerReferences(disk), (std::vector<std::string>{"disk5", "disk6"}));
    }
    EXPECT_EQ(queries().apfsVolumes("disk41"), std::vector<std::string>{"disk42s1"});
}

TEST_F(ScriptedPartitionQueriesTest, MountPointsOfBothListings)
{
    // EFI has no mount point and "Empty" has a blank one, so both drop out. The volume named
    // Preboot is left out, but "sonoma" stays although its role is Preboot, so the role alone does
    // not exclude a volume. The /Volumes/old entry is there to be overridden by the container
    // listing.
    listing({{{"Partitions", {{{"VolumeName", "EFI"}}, {{"VolumeName", "LIVE"}, {"MountPoint", "/Volumes/LIVE"}},
                                 {{"VolumeName", "Empty"}, {"MountPoint", ""}}}},
        {"APFSVolumes", {{{"VolumeName", "Preboot"}, {"APFSVolumeRole", "Preboot"}, {"MountPoint", "/Volumes/Preboot"}},
                            {{"VolumeName", "sonoma"}, {"APFSVolumeRole", "Preboot"}, {"MountPoint", "/Volumes/sonoma"}},
                            {{"VolumeName", "SONOMA - Data"}, {"APFSVolumeRole", "Data"}, {"MountPoint", "/Volumes/old"}}}}}});
    // These volumes carry no mount points, so each one's comes from a separate info call by its
    // identifier. Recovery has no scripted info answer and must not show up in the result.
    diskutil.on({"apfs", "list", "-plist"},
        xmlPlist({{"Containers",
            {{{"DesignatedPhysicalStore", "disk4s2"},
                {"Volumes", {{{"Name", "SONOMA - Data"}, {"Roles", {"Data"}}, {"DeviceIdentifier", "disk5s2"}},
                                {{"Name", "Recovery"}, {"Roles", {"Recovery"}}, {"DeviceIdentifier", "disk5s3"}},
                                {{"Name", "QUARN Tessel Data"}, {"DeviceIdentifier", "disk5s4"}},
                                {{"Name", "Unreadable"}, {"DeviceIdentifier", "disk5s5"}}}}}}}}));
    // The failing info call for disk5s5 costs only that volume; the query goes on with the others.
    diskutil.on({"info", "-plist", "disk5s2"}, xmlPlist({{"MountPoint", "/Volumes/SONOMA - Data"}}))
        .on({"info", "-plist", "disk5s4"}, xmlPlist({{"MountPoint", "/Volumes/QUARN Tessel Data"}}))
        .on({"info", "-plist", "disk5s5"}, "gone", 1);

    // LIVE and sonoma come from the partition listing and the other two from the container
    // listing, which wins for "SONOMA - Data" over /Volumes/old.
    EXPECT_EQ(queries().mountPoints("/dev/disk4"),
        (std::map<std::string, std::string>{{"LIVE", "/Volumes/LIVE"}, {"sonoma", "/Volumes/sonoma"},
            {"SONOMA - Data", "/Volumes/SONOMA - Data"}, {"QUARN Tessel Data", "/Volumes/QUARN Tessel Data"}}));

    // Without the container listing the partition listing still answers.
    diskutil.on({"apfs", "list", "-plist"}, "busy", 1);
    // The three left are LIVE, sonoma and "SONOMA - Data", the last now with its partition listing
    // entry.
    EXPECT_EQ(queries().mountPoints("/dev/disk4").size(), 3u);
    // The partition listing, unlike the container listing, is required: its failure reaches the
    // caller.
    diskutil.on({"list", "-plist", "/dev/disk4"}, "busy", 1);
    EXPECT_THROW(queries().mountPoints("/dev/disk4"), SysCmdError);
}

class PartitionQueriesSandboxTest : public testing::DiskSandboxTest {};

TEST_F(PartitionQueriesSandboxTest, AProductDriveOfTheSimulatedMac)
{
    const std::string disk = change([](platform::Sandbox& sandbox) {
        return platform::SandboxBuilder::addProductDrive(sandbox, "QUARN VESK SSD", "QV1", 128000000000ULL);
    });
    // Cuts the slice off the volume's device, so that "disk5s3" would give "disk5". The search
    // runs from the end because "disk" itself contains an "s".
    const std::string container = deviceOfVolume(disk, "LIVE").substr(0, deviceOfVolume(disk, "LIVE").rfind('s'));
    // Uses the default tools instead of the scripted one, so the listings come from the simulated
    // Mac.
    const PartitionQueries queries;
    // The physical disk's listing shows the container as its own entry.
    EXPECT_EQ(queries.findDataPartition("/dev/" + disk), (DataPartition{container, true}));
    EXPECT_TRUE(queries.isAPFSDisk("/dev/" + disk));
    EXPECT_EQ(queries.apfsVolumes("/dev/" + disk).size(), 6u);
    EXPECT_EQ(queries.apfsContainerReferences("/dev/" + disk), std::vector<std::string>{container});
    const auto mountPoints = queries.mountPoints("/dev/" + disk);
    // Checks names only and leaves the mount paths to the simulation; the scripted test above
    // compares paths exactly.
    for (const char* name : {"SONOMA", "SONOMA - Data", "LIVE", "QUARN Tessel Data"})
        EXPECT_TRUE(mountPoints.contains(name)) << name;
    EXPECT_FALSE(mountPoints.contains("Preboot"));
    EXPECT_FALSE(mountPoints.contains("Recovery"));
}

} // namespace
} // namespace quarn::updater
