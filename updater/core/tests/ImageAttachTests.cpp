/*
 * Checks the way from an update's disk image to the raw image inside it: reading the mount point
 * from the attach output, then picking a file in the mounted folder. Both steps are first tried
 * alone, on hand-made output and plain temporary folders, and then together on an image written
 * into a sandbox. The helpers turn an ImageRestoreError into its text, so one string comparison
 * covers success and failure.
 */
#include "updater/core/Services/ImageAttach.h"

#include "updater/core/Errors/ImageRestoreError.h"
#include "updater/core/tests/DiskSandbox.h"

#include <gtest/gtest.h>

namespace quarn::updater {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string mountPointOrError(const json& output)
{
    try {
        return ImageAttach::mountPoint(PropertyList(output));
    } catch (const ImageRestoreError& error) {
        return error.errorDescription();
    }
}

TEST(ImageAttachTest, TheFirstEntityWithAMountPointGivesIt)
{
    const json device = {{"dev-entry", "/dev/disk7"}};
    struct Case {
        const char* name;
        json output;
        std::string expected;
    };
    // In nlohmann's braces, a list made up only of pairs led by a string becomes an object, and
    // other lists become arrays. A mount point that is not a string is passed over and the next
    // entity used, but an element that is no dictionary fails the whole output, even with a
    // mounted entity after it.
    for (const auto& [name, output, expected] : std::vector<Case>{
             {"SecondEntity", {{"system-entities", {device, {{"mount-point", "/Volumes/Update"}}}}}, "/Volumes/Update"},
             {"TwoMounted",
                 {{"system-entities", {{{"mount-point", "/Volumes/A"}}, {{"mount-point", "/Volumes/B"}}}}},
                 "/Volumes/A"},
             {"MountPointOfAnotherType",
                 {{"system-entities", {{{"mount-point", 7}}, {{"mount-point", "/Volumes/B"}}}}}, "/Volumes/B"},
             {"ANonDictionaryElement", {{"system-entities", {"disk7", {{"mount-point", "/Volumes/A"}}}}},
                 "Failed to attach disk image"},
             {"NoMountPoint", {{"system-entities", {device}}}, "Failed to attach disk image"},
             {"NoEntities", {{"images", json::array()}}, "Failed to attach disk image"},
             {"NotADictionary", json::array({"/Volumes/A"}), "Failed to attach disk image"},
         })
        EXPECT_EQ(mountPointOrError(output), expected) << name;
}

class RawImageDiscoveryTest : public ::testing::Test {
protected:
    std::string findOrError(const std::vector<std::string>& files, const std::vector<std::string>& folders = {})
    {
        // A new folder for every call, mount1, mount2 and so on, so that files of an earlier call
        // cannot be found by a later one.
        const fs::path mount = folder / ("mount" + std::to_string(++mounts_));
        fs::create_directories(mount);
        for (const auto& file : files)
            std::ofstream(mount / file) << "x";
        for (const auto& name : folders)
            fs::create_directories(mount / name);
        try {
            return fs::path(ImageAttach().findRawImage(mount.string())).filename().string();
        } catch (const ImageRestoreError& error) {
            return error.errorDescription();
        }
    }

    ::quarn::testing::TemporaryDirectory folder;
    int mounts_ = 0;
};

// An extension wins over a name: drive.raw is taken although SystemDiskImage.bin is there too.
// Case does not matter in .IMG, and only the last extension counts, so image.dd.txt is no match,
// nor is a file called just dd. A folder with a fitting name is accepted.
TEST_F(RawImageDiscoveryTest, ExtensionsFirstThenNames)
{
    EXPECT_EQ(findOrError({"README.txt", "backup.IMG"}), "backup.IMG");
    EXPECT_EQ(findOrError({"SystemDiskImage.bin", "drive.raw"}), "drive.raw");
    EXPECT_EQ(findOrError({"SystemDiskImage.bin", "notes.txt"}), "SystemDiskImage.bin");
    EXPECT_EQ(findOrError({"a.ddx", "dd", "image.dd.txt"}), "No disk image found inside DMG");
    EXPECT_EQ(findOrError({}), "No disk image found inside DMG");
    EXPECT_EQ(findOrError({"README.txt"}, {"image.img"}), "image.img");
    EXPECT_EQ(findOrError({".hidden.dd"}), ".hidden.dd");
}

TEST_F(RawImageDiscoveryTest, AFolderThatCannotBeListedIsTheFileServicesError)
{
    // Called directly, because findOrError would create the folder first.
    EXPECT_THROW(ImageAttach().findRawImage((folder / "missing").string()), std::filesystem::filesystem_error);
}

class ImageAttachSandboxTest : public testing::DiskSandboxTest {};

TEST_F(ImageAttachSandboxTest, AttachesAnUpdateImageAndFindsItsRawImage)
{
    const fs::path dmg = root() / "Users" / "update.dmg";
    platform::SandboxBuilder::writeUpdateImage(dmg, "2.0.0", 0);
    const ImageAttach attach{DiskTools(), FileManagerService(mac)};

    const std::string mountPoint = attach.attachImage(dmg.string());
    EXPECT_TRUE(fs::is_directory(mountPoint));
    EXPECT_EQ(attach.findRawImage(mountPoint), (fs::path(mountPoint) / "QUARN_Tessel.img").string());

    // A missing disk image gives SysCmdError, whereas attach output without a mount point gives
    // ImageRestoreError.
    EXPECT_THROW(attach.attachImage((root() / "Users" / "missing.dmg").string()), SysCmdError);
}

} // namespace
} // namespace quarn::updater
