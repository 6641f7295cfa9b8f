/*
 * Pins down when two drives, or two partitions, count as the same one, and how update modes
 * convert to and from their labels. Two small builders supply sample values, and each test then
 * changes fields that must not matter and compares again. Equality and hashing are checked
 * together because a hash set needs both to agree.
 */
#include "updater/core/Models/DriveInfo.h"
#include "updater/core/Models/UpdateMode.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace quarn::updater {
namespace {

DriveInfo drive(std::string diskNode, std::string serialNumber)
{
    DriveInfo info;
    info.name = "QUARN VESK";
    info.serialNumber = std::move(serialNumber);
    // The node is copied here and moved on the next line; swapping the two would copy from a
    // moved-from string.
    info.diskNode = diskNode;
    info.physicalDiskNode = std::move(diskNode);
    info.capacity = 128'000'000'000ULL;
    return info;
}

PartitionInfo partition(std::string identifier, std::string name, std::uint64_t size = 0)
{
    PartitionInfo info;
    info.identifier = std::move(identifier);
    info.name = std::move(name);
    info.size = size;
    return info;
}

TEST(DriveInfoTest, identityIsTheDiskNodeAndSerialNumberOnly)
{
    DriveInfo first = drive("/dev/disk4", "SN123");
    DriveInfo again = drive("/dev/disk4", "SN123");
    again.name = "Other name";
    again.capacity = 1;
    again.partitions.push_back(partition("disk4s2", "LIVE"));
    again.usbSerial = "SN123";

    EXPECT_NE(first.id, again.id);
    EXPECT_EQ(first, again);
    EXPECT_EQ(std::hash<DriveInfo>{}(first), std::hash<DriveInfo>{}(again));

    EXPECT_NE(first, drive("/dev/disk5", "SN123"));
    EXPECT_NE(first, drive("/dev/disk4", "SN999"));

    // Two entries remain from three: `again` collapses into `first` despite its different id and
    // name, while disk5 stays separate although it shares the serial number.
    const std::unordered_set<DriveInfo> drives{first, again, drive("/dev/disk5", "SN123")};
    EXPECT_EQ(drives.size(), 2u);
}

TEST(PartitionInfoTest, identityIsTheIdentifierOnly)
{
    const PartitionInfo live = partition("disk4s2", "LIVE", 10);
    PartitionInfo renamed = partition("disk4s2", "", 99);
    renamed.contentType = "Apple_APFS";
    renamed.mountPoint = "/Volumes/X";
    EXPECT_NE(live.id, renamed.id);
    EXPECT_EQ(live, renamed);
    EXPECT_EQ(std::hash<PartitionInfo>{}(live), std::hash<PartitionInfo>{}(renamed));
    EXPECT_NE(live, partition("disk4s3", "LIVE", 10));
}

TEST(UpdateModeTest, rawValuesAreTheLabelsAndMatchExactly)
{
    // Fatal on purpose, since the indexing below would be out of bounds with a shorter list.
    ASSERT_EQ(allUpdateModes.size(), 3u);
    EXPECT_EQ(allUpdateModes[0], UpdateMode::online);
    EXPECT_EQ(allUpdateModes[1], UpdateMode::offline);
    EXPECT_EQ(allUpdateModes[2], UpdateMode::tester);
    EXPECT_EQ(rawValue(UpdateMode::online), "Online Update");
    EXPECT_EQ(rawValue(UpdateMode::offline), "Offline Update");
    EXPECT_EQ(rawValue(UpdateMode::tester), "Online Update (Tester)");

    for (UpdateMode mode : allUpdateModes)
        EXPECT_EQ(updateModeFromRawValue(rawValue(mode)), mode);
    // Lookup neither folds case nor trims, so a lowercase label and one with a trailing space both
    // give no mode.
    EXPECT_EQ(updateModeFromRawValue("online update"), std::nullopt);
    EXPECT_EQ(updateModeFromRawValue("Online Update "), std::nullopt);
    EXPECT_EQ(updateModeFromRawValue(""), std::nullopt);
}

} // namespace
} // namespace quarn::updater
