/*
 * Checks the layer that runs the disk tools and reads their output, from the bottom up. Property
 * lists and disk identifiers are tested as plain values; then a scripted diskutil feeds chosen
 * bytes and exit statuses through DiskTools; last, the simulated Mac answers the question which
 * disks it booted from. The scripted tests must register an answer with on() before the call,
 * since an unregistered argument list fails with status 64.
 */
#include "updater/core/Services/DiskTools.h"

#include "updater/core/tests/DiskSandbox.h"
#include "testing/BinaryPropertyList.h"

#include <gtest/gtest.h>

namespace quarn::updater {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::binaryPlist;
using testing::ScriptedTool;
using testing::xmlPlist;

// Holds one value for each typed getter, plus "Mixed", whose elements are a dictionary and a
// string, so that neither list getter can accept it.
const json sampleInfo = {
    {"ParentWholeDisk", "disk4"},
    {"TotalSize", 64000000000ULL},
    {"Internal", false},
    {"Partitions", json::array({{{"DeviceIdentifier", "disk4s1"}}, {{"DeviceIdentifier", "disk4s2"}}})},
    {"WholeDisks", json::array({"disk0", "disk4"})},
    {"Mixed", json::array({{{"DeviceIdentifier", "disk4s1"}}, "disk4s2"})},
};

TEST(PropertyListTest, XMLAndBinaryFormsReadTheSame)
{
    for (const std::string& bytes : {xmlPlist(sampleInfo), binaryPlist(sampleInfo)}) {
        const PropertyList info = PropertyList::read(bytes);
        ASSERT_TRUE(info.isDictionary());
        EXPECT_EQ(info.string("ParentWholeDisk"), "disk4");
        EXPECT_EQ(info.unsignedInteger("TotalSize"), 64000000000ULL);
        EXPECT_EQ(info.boolean("Internal"), false);
        ASSERT_TRUE(info.dictionaries("Partitions"));
        EXPECT_EQ(info.dictionaries("Partitions")->at(1).string("DeviceIdentifier"), "disk4s2");
        EXPECT_EQ(info.strings("WholeDisks"), (std::vector<std::string>{"disk0", "disk4"}));
    }
}

TEST(PropertyListTest, AValueOfAnotherTypeReadsAsAbsent)
{
    const PropertyList info = PropertyList::read(xmlPlist(sampleInfo));
    EXPECT_EQ(info.string("TotalSize"), std::nullopt);
    EXPECT_EQ(info.unsignedInteger("ParentWholeDisk"), std::nullopt);
    // A number is not turned into a boolean, just as a boolean getter must not guess from
    // 64000000000.
    EXPECT_EQ(info.boolean("TotalSize"), std::nullopt);
    EXPECT_EQ(info.strings("Partitions"), std::nullopt);
    // One element of another type spoils the whole list.
    EXPECT_EQ(info.dictionaries("Mixed"), std::nullopt);
    EXPECT_EQ(info.strings("Mixed"), std::nullopt);
    EXPECT_EQ(info.string("Missing"), std::nullopt);
    // contains() looks at the key alone, which lets a caller tell a value of the wrong type from a
    // missing one; the getters answer both with nullopt.
    EXPECT_TRUE(info.contains("Mixed"));
    EXPECT_FALSE(info.contains("Missing"));
}

TEST(PropertyListTest, TextThatIsNoPropertyListIsAReaderError)
{
    EXPECT_THROW(PropertyList::read("Could not find disk: disk9"), PropertyListError);
    EXPECT_THROW(PropertyList::read(""), PropertyListError);
    for (const quarn::testing::ListWithoutTopValue& list : quarn::testing::listsWithoutTopValue())
        EXPECT_THROW(PropertyList::read(list.bytes), PropertyListError) << list.name;
    // A list with an array at the top is still readable: it raises no error, and a lookup by key
    // simply finds nothing.
    const PropertyList array = PropertyList::read(xmlPlist(json::array({"a"})));
    EXPECT_FALSE(array.isDictionary());
    EXPECT_EQ(array.string("a"), std::nullopt);
}

// A plain prefix comparison would take "disk41" for a part of "disk4". What follows the whole
// disk's name must be nothing, or an "s" with digits up to the end, so "disk4s" and "disk4s2x"
// fail too. An empty whole disk matches nothing.
TEST(DiskIdentifierTest, SlicesMatchOnWholeIdentifiersOnly)
{
    struct Case {
        const char* identifier;
        const char* wholeDisk;
        bool matches;
    };
    for (const auto& [identifier, wholeDisk, matches] : std::initializer_list<Case>{
             {"disk4", "disk4", true},
             {"disk4s2", "disk4", true},
             {"disk4s12", "disk4", true},
             {"disk41", "disk4", false},
             {"disk41s2", "disk4", false},
             {"disk4s", "disk4", false},
             {"disk4s2x", "disk4", false},
             {"disk3s2", "disk4", false},
             {"disk4", "", false},
         })
        EXPECT_EQ(DiskIdentifier::isDiskOrSliceOf(identifier, wholeDisk), matches) << identifier << " of " << wholeDisk;
}

TEST(DiskIdentifierTest, NodesAndSliceSuffixes)
{
    EXPECT_EQ(DiskIdentifier::fromNode("/dev/disk4"), "disk4");
    EXPECT_EQ(DiskIdentifier::fromNode("disk4"), "disk4");
    // The letter s also occurs inside "disk", so only a final "s" followed by digits is cut:
    // "disk13s10" gives "disk13", while "disks" has no digits after its last s and stays.
    EXPECT_EQ(DiskIdentifier::withoutSliceSuffix("disk3s2"), "disk3");
    EXPECT_EQ(DiskIdentifier::withoutSliceSuffix("disk13s10"), "disk13");
    EXPECT_EQ(DiskIdentifier::withoutSliceSuffix("disk3"), "disk3");
    EXPECT_EQ(DiskIdentifier::withoutSliceSuffix("disks"), "disks");
}

TEST(DiskToolsTest, GigabytesAreBinaryWithOneDecimal)
{
    // The divisor is 2^30: 64000000000 / 1073741824 is about 59.60, where decimal gigabytes would
    // give 64.0.
    EXPECT_EQ(gigabytesText(64000000000ULL), "59.6");
    EXPECT_EQ(gigabytesText(63999999999ULL), "59.6");
    EXPECT_EQ(gigabytesText(0), "0.0");
    EXPECT_EQ(gigabytesText(1ULL << 40), "1024.0");
}

// Only diskutil is scripted. The paths of hdiutil and SetFile lead nowhere, so a test that reached
// them by mistake would fail instead of touching the machine's disks.
class ScriptedDiskToolsTest : public testing::LoggedTest {
protected:
    ::quarn::testing::TemporaryDirectory folder;
    ScriptedTool diskutil{folder / "diskutil"};
    DiskTools tools{DiskToolPaths{diskutil.path(), "/nonexistent/hdiutil", "/nonexistent/SetFile", "/usr/bin/touch", "/bin/sh"}};
};

TEST_F(ScriptedDiskToolsTest, ABinaryPropertyListReachesTheReaderUntrimmed)
{
    // Binary property lists end in offsets that can be white-space bytes.
    const json info = {{"MediaName", std::string(10, ' ')}, {"TotalSize", 0x0a0a0aULL}};
    diskutil.on({"info", "-plist", "/dev/disk4"}, binaryPlist(info));
    const PropertyList read = tools.diskutilPropertyList({"info", "-plist", "/dev/disk4"});
    EXPECT_EQ(read.unsignedInteger("TotalSize"), 0x0a0a0aULL);
    EXPECT_EQ(read.string("MediaName"), std::string(10, ' '));
}

TEST_F(ScriptedDiskToolsTest, AFailingToolIsTheRunnersError)
{
    // The scripted tool prints its answer on standard output even when it fails, so the error text
    // expected below is taken from there.
    diskutil.on({"info", "-plist", "/dev/disk9"}, "Could not find disk: /dev/disk9", 1);
    try {
        tools.diskutilPropertyList({"info", "-plist", "/dev/disk9"});
        FAIL() << "no error";
    } catch (const SysCmdError& error) {
        EXPECT_EQ(error.exitCode(), 1);
        EXPECT_STREQ(error.what(), "Command failed with exit code 1: Could not find disk: /dev/disk9");
    }
    // The same failure through the lenient call is an absent value, not an exception.
    EXPECT_EQ(tools.diskutilDictionaryIfReadable({"info", "-plist", "/dev/disk9"}), std::nullopt);
}

TEST_F(ScriptedDiskToolsTest, TheRepairLineQuotesTheDiskNode)
{
    const fs::path marker = folder / "ran";
    // If this node reached a shell unquoted, the part after the semicolon would run as a command
    // of its own and create the marker file.
    const std::string node = "/dev/disk4; touch " + marker.string();
    diskutil.on({"repairDisk", node}, "Finished partition map repair");
    EXPECT_EQ(tools.repairDisk(node), "Finished partition map repair");
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(diskutil.calls(), std::vector<std::string>{"repairDisk " + node});
}

class BootDiskTest : public testing::DiskSandboxTest {};

TEST_F(BootDiskTest, AnAPFSBootVolumeNamesItsContainerAndItsPhysicalDisk)
{
    const BootDisk boot = DiskTools().bootDisk();
    EXPECT_EQ(boot.parentWholeDisk, "disk1");
    EXPECT_EQ(boot.physicalDisk, "disk0");
    EXPECT_TRUE(boot.isBootDisk("disk0"));
    EXPECT_TRUE(boot.isBootDisk("disk1"));
    // "disk10" begins with "disk1", so this fails if identifiers are compared by prefix.
    EXPECT_FALSE(boot.isBootDisk("disk10"));
}

} // namespace
} // namespace quarn::updater
