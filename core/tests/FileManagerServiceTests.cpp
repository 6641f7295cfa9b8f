/*
 * Runs the file service against real files in a temporary folder, and its volume listing against a
 * fake platform whose volumes each test fills in. The base fixture owns the folder, the platform
 * and the service; derived fixtures add parameters or the capture of log text. Failures are
 * compared as error codes through errorOf(), or as exceptions rethrown by get() on the results of
 * the secure deletion calls. Separate tests cover the table of supported extensions and the lookup
 * of their types. The last group writes artifact profiles, reads them back as JSON and checks what
 * each call logged.
 */
#include "core/Services/FileManagerService.h"
#include "core/Models/TemplateFileModel.h"
#include "core/Utils/FileURL.h"
#include "core/tests/CapturedLog.h"
#include "core/tests/FakeMacPlatform.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

namespace quarn {
namespace {

namespace fs = std::filesystem;
using quarn::testing::FakeMacPlatform;
using quarn::testing::TemporaryDirectory;

// Shared by the plain tests and the parameterised ones. Each test gets a fresh folder, so names
// such as "file" or "missing" can be used again freely.
class FileManagerServiceTest : public ::testing::Test {
protected:
    void put(const fs::path& relative, const std::string& content = "content")
    {
        // Parents are made here, so a test that needs a missing parent must not use put() for it.
        fs::create_directories((folder / relative).parent_path());
        // The temporary stream closes at the end of the statement, so the content is on disk
        // before the service looks at it.
        std::ofstream(folder / relative, std::ios::binary) << content;
    }

    // Reads through the service itself, so a fault in readData shows up in the tests of other
    // operations too.
    std::string contentOf(const fs::path& relative) const { return service.readData(folder / relative); }

    // A set, because a directory listing has no fixed order.
    std::set<std::string> names(const std::vector<fs::path>& items) const
    {
        std::set<std::string> result;
        for (const auto& item : items)
            result.insert(item.filename().string());
        return result;
    }

    // Turns a filesystem_error into its code. If nothing is thrown, the default code matches none
    // of the expected errors, so an unexpected success fails the comparison; other exception types
    // pass through and fail the test.
    template <typename Operation>
    std::error_code errorOf(Operation operation)
    {
        try {
            operation();
        } catch (const fs::filesystem_error& error) {
            return error.code();
        }
        return {};
    }

    TemporaryDirectory folder;
    // Must be declared before the service, which is built from it. Tests change the platform
    // afterwards and the service sees those changes, so it also has to outlive the service.
    FakeMacPlatform platform;
    FileManagerService service{platform};
};

TEST_F(FileManagerServiceTest, ExistsFollowsLinksAndNeverThrows)
{
    put("file");
    fs::create_symlink(folder / "file", folder / "link");
    // The target does not exist, so following the link finds nothing and the answer is false
    // although the link itself is there.
    fs::create_symlink(folder / "gone", folder / "dangling");
    EXPECT_TRUE(service.exists(folder / "file"));
    EXPECT_TRUE(service.exists(folder / "link"));
    EXPECT_FALSE(service.exists(folder / "dangling"));
    // Looking below a regular file is a "not a directory" error for the system; here it has to
    // come out as a plain false.
    EXPECT_FALSE(service.exists(folder / "file/inside"));
}

TEST_F(FileManagerServiceTest, CreateFolderMakesParentsAndLeavesExistingItems)
{
    service.createFolder(folder / "a/b/c");
    EXPECT_TRUE(fs::is_directory(folder / "a/b/c"));

    put("plain", "kept");
    // A regular file already at the path is neither an error nor replaced, so a normal return does
    // not prove that a folder exists there.
    service.createFolder(folder / "plain");
    EXPECT_EQ(contentOf("plain"), "kept");

    // The parent is a regular file, so no folder can be made below it and the error is passed on.
    EXPECT_EQ(errorOf([&] { service.createFolder(folder / "plain/below"); }), std::errc::not_a_directory);
}

TEST_F(FileManagerServiceTest, RemoveItemRemovesTreesAndLinksButNotTheirTargets)
{
    put("tree/a/b/file");
    service.removeItem(folder / "tree");
    EXPECT_FALSE(fs::exists(folder / "tree"));

    put("target/file");
    fs::create_directory_symlink(folder / "target", folder / "link");
    // The link leads to a folder: following it would delete target/file.
    service.removeItem(folder / "link");
    EXPECT_TRUE(fs::exists(folder / "target/file"));

    // Unlike std::filesystem::remove_all, which returns zero for a missing path, removeItem
    // reports it.
    EXPECT_EQ(errorOf([&] { service.removeItem(folder / "missing"); }), std::errc::no_such_file_or_directory);
}

TEST_F(FileManagerServiceTest, RemoveContentsEmptiesTheFolderHiddenItemsIncluded)
{
    put("box/.hidden");
    put("box/sub/file");
    put("box/visible");
    service.removeContents(folder / "box");
    // The folder itself has to survive; just its items go, hidden ones and whole subfolders
    // included.
    EXPECT_TRUE(fs::is_directory(folder / "box"));
    EXPECT_TRUE(fs::is_empty(folder / "box"));

    service.removeContents(folder / "box"); // an empty folder is fine
    EXPECT_EQ(errorOf([&] { service.removeContents(folder / "missing"); }), std::errc::no_such_file_or_directory);
}

TEST_F(FileManagerServiceTest, CopyAndMoveRefuseAnExistingDestination)
{
    // A nested file shows that copy and move take whole trees, not just the top folder.
    put("source/inner/file", "tree");
    put("existing", "unchanged");

    service.copyItem(folder / "source", folder / "copy");
    EXPECT_EQ(contentOf("copy/inner/file"), "tree");
    EXPECT_TRUE(fs::exists(folder / "source/inner/file"));

    service.moveItem(folder / "copy", folder / "moved");
    EXPECT_FALSE(fs::exists(folder / "copy"));
    EXPECT_EQ(contentOf("moved/inner/file"), "tree");

    // Both operations share one signature, so the same four checks run through a member pointer. A
    // bare rename would not do for the move: it replaces an existing file with another file, and
    // reports a different error for a folder moved onto a file. The source tree is still there at
    // this point because it was copied, and the copy was what moved.
    for (const auto& operation : {&FileManagerService::copyItem, &FileManagerService::moveItem}) {
        EXPECT_EQ(errorOf([&] { (service.*operation)(folder / "source", folder / "existing"); }),
                  std::errc::file_exists);
        EXPECT_EQ(contentOf("existing"), "unchanged");
        EXPECT_EQ(errorOf([&] { (service.*operation)(folder / "missing", folder / "target"); }),
                  std::errc::no_such_file_or_directory);
    }
}

TEST_F(FileManagerServiceTest, WriteReplacesWholeContentAndReadGivesTheBytesBack)
{
    // The length is given because the leading zero byte would otherwise end the string at once:
    // three raw bytes, four letters and a newline make 8.
    const std::string bytes("\0\x01\xFFtext\n", 8);
    // 27 bytes first, then 8: without truncation the last 19 old bytes would remain.
    service.write("a much longer first content", folder / "data.bin");
    service.write(bytes, folder / "data.bin");
    EXPECT_EQ(service.readData(folder / "data.bin"), bytes);

    // write does not create missing parents.
    EXPECT_EQ(errorOf([&] { service.write("x", folder / "no/parent/file"); }), std::errc::no_such_file_or_directory);
    EXPECT_EQ(errorOf([&] { service.readData(folder / "missing"); }), std::errc::no_such_file_or_directory);
}

// One row of the listing table. For `fileExtension`, std::nullopt turns the filter off, while an
// empty string asks for the items that have no extension.
struct ListingCase {
    std::string name;
    std::optional<std::string> fileExtension;
    bool onlyDirectories;
    DirectoryEnumerationOptions options;
    std::set<std::string> expected;
};

// Found by GoogleTest through the argument's namespace, so it must stay in the same namespace as
// ListingCase; it makes a failed case print its name.
void PrintTo(const ListingCase& listing, std::ostream* stream)
{
    *stream << listing.name;
}

class ContentsOfDirectoryTest : public FileManagerServiceTest, public ::testing::WithParamInterface<ListingCase> {};

TEST_P(ContentsOfDirectoryTest, FiltersTheImmediateItems)
{
    // "sub/deep.csv" creates the folder `sub` as well. No case expects deep.csv, since the listing
    // does not descend.
    for (const char* name : {"a.csv", "b.CSV", "c.txt", "noextension", ".hidden", "sub/deep.csv"})
        put(name);
    fs::create_directory(folder / "dir.csv");
    // A link to a folder passes as an ordinary item but not as a folder, so `linked` is missing
    // from the folder cases.
    fs::create_directory_symlink(folder / "sub", folder / "linked");
    const auto& listing = GetParam();
    EXPECT_EQ(names(service.contentsOfDirectory(folder.path(), listing.fileExtension, listing.onlyDirectories,
                                                listing.options)),
              listing.expected);
}

// The extension is compared without regard to case and applies to folders too, so "CSV" finds
// a.csv, b.CSV and dir.csv. With an empty extension `.hidden` is left out even though hidden files
// are not skipped, whereas std::filesystem would report no extension for it. Extension and folder
// filters combine: of `sub` and dir.csv, just dir.csv passes both. GoogleTest builds test names
// from the case names, so these must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContentsOfDirectoryTest,
    ::testing::Values(
        ListingCase{"Everything", std::nullopt, false, DirectoryEnumerationOptions::none,
                    {"a.csv", "b.CSV", "c.txt", "noextension", ".hidden", "sub", "dir.csv", "linked"}},
        ListingCase{"ExtensionIgnoringCase", "CSV", false, DirectoryEnumerationOptions::none,
                    {"a.csv", "b.CSV", "dir.csv"}},
        ListingCase{"EmptyExtension", "", false, DirectoryEnumerationOptions::none,
                    {"noextension", "sub", "linked"}},
        ListingCase{"OnlyFolders", std::nullopt, true, DirectoryEnumerationOptions::none, {"sub", "dir.csv"}},
        ListingCase{"FoldersWithExtension", "csv", true, DirectoryEnumerationOptions::none, {"dir.csv"}},
        ListingCase{"SkipsHidden", std::nullopt, false, DirectoryEnumerationOptions::skipsHiddenFiles,
                    {"a.csv", "b.CSV", "c.txt", "noextension", "sub", "dir.csv", "linked"}}),
    [](const auto& info) { return info.param.name; });

TEST_F(FileManagerServiceTest, FileSizeIsThatOfTheItemItself)
{
    put("five", "12345");
    fs::create_symlink(folder / "five", folder / "link");
    EXPECT_EQ(service.fileSize((folder / "five").string()), 5u);
    // The size of a link is the length of the path stored in it, not the 5 bytes of the file it
    // leads to.
    EXPECT_EQ(service.fileSize((folder / "link").string()), (folder / "five").string().size());
    EXPECT_EQ(errorOf([&] { service.fileSize((folder / "missing").string()); }),
              std::errc::no_such_file_or_directory);
}

TEST_F(FileManagerServiceTest, FolderSizeCountsAllocatedSpaceOfVisibleRegularFiles)
{
    // Two files count, `one` and `sub/two`. The hidden file, the content of the hidden folder, the
    // content of the .app bundle and the link must add nothing; the 50000-byte files make a
    // wrongly counted item stand out.
    put("tree/one", std::string(10000, 'x'));
    put("tree/sub/two", std::string(3, 'y'));
    put("tree/.hidden", std::string(50000, 'h'));
    put("tree/.hiddenFolder/file", std::string(50000, 'h'));
    put("tree/Tool.app/Contents/binary", std::string(50000, 'b'));
    fs::create_symlink(folder / "tree/one", folder / "tree/link");

    const auto size = service.folderSize(folder / "tree");
    // lstat gives the allocation in units of 512 bytes. On a file system with 4096-byte blocks,
    // 10000 bytes take 24 units and 3 bytes take 8, so the sum is 32 * 512 = 16384. Taking the
    // figures from the system keeps the test independent of the block size.
    struct stat one {}, two {};
    ::lstat((folder / "tree/one").c_str(), &one);
    ::lstat((folder / "tree/sub/two").c_str(), &two);
    EXPECT_EQ(size, static_cast<std::uint64_t>(one.st_blocks + two.st_blocks) * 512);
    // The logical sizes add up to 10003, and the space taken is at least that.
    EXPECT_GE(size, 10003u);

    put("hiddenOnly/.a", "a");
    put("bundleOnly/X.app/file", "b");
    EXPECT_EQ(service.folderSize(folder / "hiddenOnly"), 0u);
    EXPECT_EQ(service.folderSize(folder / "bundleOnly"), 0u);
    // A missing folder gives zero, while fileSize throws for a missing item.
    EXPECT_EQ(service.folderSize(folder / "missing"), 0u);
}

TEST_F(FileManagerServiceTest, FileURLMatchesNormalisedNamesAndNamesTheFolderWhenMissing)
{
    put("cases/call_history.CSV");
    put("cases/Call History.txt");
    // Case and the kind of separator are ignored in the name, and case in the extension. "Call
    // History.txt" matches the name exactly but loses because of its extension.
    EXPECT_EQ(service.fileURL("Call History", folder / "cases", "csv"), folder / "cases/call_history.CSV");

    put("other/call-history.csv");
    EXPECT_EQ(service.fileURL("call history", folder / "other", "csv"), folder / "other/call-history.csv");

    // The folder holds a file with the right extension but another name, so the search has to fail
    // on the name.
    put("with space/unrelated.csv");
    try {
        service.fileURL("Call History", folder / "with space", "csv");
        FAIL() << "expected FileServiceError";
    } catch (const FileServiceError& error) {
        EXPECT_EQ(error.domain(), "FileManagerService");
        EXPECT_EQ(error.code(), 404);
        // The folder is percent-encoded in the message while the requested name keeps its space.
        // The replacement changes the first space in the path, so it relies on the temporary
        // folder's own path having none.
        EXPECT_EQ(std::string(error.what()),
                  "File not found for: Call History in " + (folder / "with space").string().replace(
                                                               (folder / "with space").string().find(' '), 1, "%20"));
    }
}

// `size` is the length before overwriting and `sizeAfter` the length expected afterwards, both in
// bytes.
struct OverwriteCase {
    std::size_t size;
    std::size_t sizeAfter;
};

class OverwriteFileTest : public FileManagerServiceTest, public ::testing::WithParamInterface<OverwriteCase> {};

TEST_P(OverwriteFileTest, WritesWholeRandomBlocksFromTheStart)
{
    // The file grows to size / 4096 + 1 blocks of 4096 bytes, with whole-number division. 5000
    // bytes give 1 + 1 = 2 blocks, or 8192 bytes; an exact 4096 also gives 2, and an empty file
    // gets 1.
    const auto [size, sizeAfter] = GetParam();
    put("secret", std::string(size, 'S'));
    // get() waits for the work to end and rethrows its error; reading earlier could see a
    // half-written file.
    service.overwriteFile(folder / "secret").get();
    const auto after = contentOf("secret");
    EXPECT_EQ(after.size(), sizeAfter);
    // Random data can contain a single 'S' by chance, so a run of eight is taken as the mark of
    // old content.
    EXPECT_EQ(after.find(std::string(8, 'S')), std::string::npos);
    // Rules out a file filled with zeros.
    EXPECT_NE(after.find_first_not_of('\0'), std::string::npos);
}

// The sizes stand for an empty file, an exact multiple of the block and a partial last block.
// Their names become Bytes0, Bytes4096 and Bytes5000.
INSTANTIATE_TEST_SUITE_P(Sizes, OverwriteFileTest,
                         ::testing::Values(OverwriteCase{0, 4096}, OverwriteCase{4096, 8192},
                                           OverwriteCase{5000, 8192}),
                         [](const auto& info) { return "Bytes" + std::to_string(info.param.size); });

TEST_F(FileManagerServiceTest, SecureDeletionNeverWritesThroughALink)
{
    // A folder apart from the fixture's, so that deleting the tree can reach it through the links
    // alone.
    TemporaryDirectory outside;
    std::ofstream(outside / "precious") << "precious";
    fs::create_symlink(outside / "precious", folder / "link");

    EXPECT_THROW(service.overwriteFile(folder / "link").get(), fs::filesystem_error);
    EXPECT_THROW(service.secureDeleteFile(folder / "link").get(), fs::filesystem_error);
    // After both refusals the link itself must still be in place.
    EXPECT_TRUE(fs::is_symlink(folder / "link"));

    put("tree/file", "secret");
    put("tree/deep/er/file", "secret");
    fs::create_symlink(outside / "precious", folder / "tree/deep/link");
    // Descending into this link would overwrite and delete `precious`. Inside a tree links are no
    // error: they are removed with it and their targets stay as they were.
    fs::create_directory_symlink(outside.path(), folder / "tree/folderLink");
    service.secureDeleteFolder(folder / "tree").get();

    EXPECT_FALSE(fs::exists(folder / "tree"));
    EXPECT_EQ(service.readData(outside / "precious"), "precious");
}

TEST_F(FileManagerServiceTest, SecureDeleteFileRemovesAndSecureDeleteFolderTakesEmptyFolders)
{
    put("single", "secret");
    service.secureDeleteFile(folder / "single").get();
    EXPECT_FALSE(fs::exists(folder / "single"));

    // There is nothing to overwrite here, yet the folder itself still has to go.
    fs::create_directory(folder / "empty");
    service.secureDeleteFolder(folder / "empty").get();
    EXPECT_FALSE(fs::exists(folder / "empty"));

    // The error reaches the test through get(), wherever the work itself runs.
    EXPECT_THROW(service.secureDeleteFile(folder / "missing").get(), fs::filesystem_error);
    EXPECT_THROW(service.secureDeleteFolder(folder / "missing").get(), fs::filesystem_error);
}

// A nullopt `uuid` describes a volume that reports none. The other properties are left as
// MountedVolume initialises them.
platform::MountedVolume volume(std::string mountPoint, std::optional<std::string> uuid)
{
    platform::MountedVolume result;
    result.mountPoint = std::move(mountPoint);
    result.uuid = std::move(uuid);
    return result;
}

// An external APFS volume that reports every property.
platform::MountedVolume liveVolumeWithEveryFact()
{
    // Tests compare against these exact values, and change this volume's UUID or mount point at
    // the cost of the expectations below.
    auto live = volume("/Volumes/LIVE", "UUID-LIVE");
    live.name = "LIVE";
    live.typeName = "apfs";
    live.subtype = 1;
    live.isRemovable = true;
    live.isLocal = true;
    live.isInternal = false;
    live.isEncrypted = false;
    live.creationDate = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
    return live;
}

TEST_F(FileManagerServiceTest, MountedDrivesCarryTheVolumeFactsAndTheBootVolume)
{
    const auto live = liveVolumeWithEveryFact();
    auto boot = volume("/", "UUID-BOOT");
    boot.isInternal = true;
    platform.volumes = std::vector{live, boot, volume("/Volumes/NoFacts", std::nullopt)};
    // The boot volume is found by comparing each volume's UUID with the one the platform gives for
    // "/". Here "UUID-BOOT" matches the second volume, and the third, without a UUID, matches
    // nothing.
    platform.volumeUuids["/"] = "UUID-BOOT";

    const auto drives = service.fetchMountedDrives();
    // Stops the test on a wrong count, since the checks below index the list.
    ASSERT_EQ(drives.size(), 3u);
    EXPECT_EQ(drives[0].name(), "LIVE");
    EXPECT_EQ(drives[0].url(), "/Volumes/LIVE");
    EXPECT_EQ(drives[0].typeName(), "apfs");
    EXPECT_EQ(drives[0].subtype(), 1);
    EXPECT_TRUE(drives[0].isRemovable());
    EXPECT_TRUE(drives[0].isLocal());
    EXPECT_EQ(drives[0].creationDate(), live.creationDate);
    EXPECT_FALSE(drives[0].isBootVolume());
    EXPECT_TRUE(drives[1].isBootVolume());
    EXPECT_TRUE(drives[1].isInternal());

    const auto& bare = drives[2];
    // Properties that the platform does not report become defaults: the name "Unknown", false for
    // the flags, and empty for the optional values.
    EXPECT_EQ(bare.name(), "Unknown");
    EXPECT_FALSE(bare.isRemovable() || bare.isLocal() || bare.isInternal() || bare.isEncrypted());
    EXPECT_FALSE(bare.uuid() || bare.typeName() || bare.subtype() || bare.creationDate());
    EXPECT_FALSE(bare.isBootVolume());

    // Listed again, the same volumes get new identities.
    EXPECT_NE(service.fetchMountedDrives(), drives);
}

TEST_F(FileManagerServiceTest, MountedVolumesCarryOnlyTheRequestedProperties)
{
    const auto live = liveVolumeWithEveryFact();
    platform.volumes = std::vector{live, volume("/", "UUID-BOOT"), volume("/Volumes/NoFacts", std::nullopt)};

    // With every key used here requested, each value has to arrive unchanged, and one the volume
    // does not report, such as the UUID of NoFacts, stays empty.
    const auto all = service.fetchMountedVolumes(
        {VolumeResourceKey::volumeUUIDString, VolumeResourceKey::volumeName, VolumeResourceKey::volumeTypeName,
         VolumeResourceKey::volumeSubtype, VolumeResourceKey::volumeIsRemovable, VolumeResourceKey::volumeIsLocal,
         VolumeResourceKey::volumeIsInternal, VolumeResourceKey::volumeIsEncrypted, VolumeResourceKey::creationDate},
        platform::VolumeEnumerationOptions::none);
    ASSERT_TRUE(all.has_value());
    ASSERT_EQ(all->size(), 3u);
    EXPECT_EQ((*all)[0].mountPoint, "/Volumes/LIVE");
    EXPECT_EQ((*all)[0].name, "LIVE");
    EXPECT_EQ((*all)[0].typeName, "apfs");
    EXPECT_EQ((*all)[0].subtype, 1);
    EXPECT_EQ((*all)[0].isRemovable, true);
    EXPECT_EQ((*all)[0].isLocal, true);
    EXPECT_EQ((*all)[0].isInternal, false);
    EXPECT_EQ((*all)[0].isEncrypted, false);
    EXPECT_EQ((*all)[0].creationDate, live.creationDate);
    EXPECT_EQ((*all)[1].uuid, "UUID-BOOT");
    EXPECT_EQ((*all)[2].mountPoint, "/Volumes/NoFacts");
    EXPECT_FALSE((*all)[2].uuid.has_value());

    const auto some = service.fetchMountedVolumes({VolumeResourceKey::volumeName, VolumeResourceKey::volumeIsLocal},
                                                  platform::VolumeEnumerationOptions::none);
    ASSERT_TRUE(some.has_value());
    ASSERT_EQ(some->size(), 3u);
    const auto& named = (*some)[0];
    EXPECT_EQ(named.mountPoint, "/Volumes/LIVE");
    EXPECT_EQ(named.name, "LIVE");
    EXPECT_EQ(named.isLocal, true);
    // The platform reports all of these for LIVE, so they are absent just because their keys were
    // not requested.
    EXPECT_FALSE(named.uuid || named.typeName || named.subtype || named.isRemovable || named.isInternal ||
                 named.isEncrypted || named.creationDate);

    // Without keys the volumes are still listed, in the platform's order, each with its mount
    // point; that one needs no key.
    const auto bare = service.fetchMountedVolumes({}, platform::VolumeEnumerationOptions::none);
    ASSERT_TRUE(bare.has_value());
    std::vector<fs::path> mountPoints;
    for (const auto& mounted : *bare) {
        mountPoints.push_back(mounted.mountPoint);
        EXPECT_FALSE(mounted.name || mounted.uuid || mounted.isLocal) << mounted.mountPoint;
    }
    EXPECT_EQ(mountPoints, (std::vector<fs::path>{"/Volumes/LIVE", "/", "/Volumes/NoFacts"}));
}

TEST_F(FileManagerServiceTest, HiddenVolumesAreListedUnlessTheOptionsSkipThem)
{
    platform.volumes = std::vector{volume("/", "UUID-BOOT"), volume("/System/Volumes/Preboot", "UUID-PREBOOT"),
                                   volume("/Volumes/LIVE", "UUID-LIVE"), volume("/System/Volumes/VM", "UUID-VM")};
    // The hidden mount points sit between visible ones, so the checks also show that filtering
    // keeps the order of the rest.
    platform.hiddenMountPoints = {"/System/Volumes/Preboot", "/System/Volumes/VM"};
    const auto mountPoints = [](const auto& listed) {
        std::vector<fs::path> paths;
        for (const auto& item : listed)
            paths.push_back(item.mountPoint);
        return paths;
    };
    const std::vector<fs::path> everyVolume{"/", "/System/Volumes/Preboot", "/Volumes/LIVE", "/System/Volumes/VM"};

    std::vector<fs::path> driveUrls;
    // Drives are listed with the hidden volumes included.
    for (const auto& drive : service.fetchMountedDrives())
        driveUrls.push_back(drive.url());
    EXPECT_EQ(driveUrls, everyVolume);
    const auto all = service.fetchMountedVolumes({VolumeResourceKey::volumeUUIDString},
                                                 platform::VolumeEnumerationOptions::none);
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(mountPoints(*all), everyVolume);
    const auto visible = service.fetchMountedVolumes({VolumeResourceKey::volumeUUIDString},
                                                     platform::VolumeEnumerationOptions::skipHiddenVolumes);
    ASSERT_TRUE(visible.has_value());
    EXPECT_EQ(mountPoints(*visible), (std::vector<fs::path>{"/", "/Volumes/LIVE"}));
    // LIVE is third on the platform but second after filtering; its UUID must still be its own and
    // not that of the skipped volume.
    EXPECT_EQ((*visible)[1].uuid, "UUID-LIVE");
}

TEST_F(FileManagerServiceTest, WithoutABootUuidOnlyVolumesWithoutOneAreTheBootVolume)
{
    // No UUID is set for "/", so the missing boot UUID equals the missing UUID of B, while
    // "UUID-A" differs from it.
    platform.volumes = std::vector{volume("/Volumes/A", "UUID-A"), volume("/Volumes/B", std::nullopt)};
    const auto drives = service.fetchMountedDrives();
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_FALSE(drives[0].isBootVolume());
    EXPECT_TRUE(drives[1].isBootVolume());

    // The platform cannot list its volumes at all. For drives that is an empty list;
    // fetchMountedVolumes returns nullopt instead, which a caller can tell from a list with no
    // entries.
    platform.volumes = std::nullopt;
    EXPECT_TRUE(service.fetchMountedDrives().empty());
    for (const auto options : {platform::VolumeEnumerationOptions::none, platform::VolumeEnumerationOptions::skipHiddenVolumes})
        EXPECT_FALSE(service.fetchMountedVolumes({VolumeResourceKey::volumeName}, options).has_value());
}


TEST(SupportedFileExtensionsTest, EveryCaseIsItsExtensionTextAndOnlyThatTextGivesItBack)
{
    // Compared by index, so the order here has to follow allSupportedFileExtensions. A new
    // extension needs an entry at the same position.
    const std::vector<std::string_view> extensions{"txt",  "html", "pdf", "csv", "tsv",       "sqlite",
                                                   "json", "png",  "jpeg", "kml", "ilprofile", "macprofile"};
    // Guards the loop, which indexes both tables with the length of this one.
    ASSERT_EQ(allSupportedFileExtensions.size(), extensions.size());
    for (std::size_t index = 0; index < extensions.size(); ++index) {
        const auto fileExtension = allSupportedFileExtensions[index];
        EXPECT_EQ(rawValue(fileExtension), extensions[index]);
        EXPECT_EQ(value(fileExtension), rawValue(fileExtension));
        EXPECT_EQ(supportedFileExtensionsFromRawValue(extensions[index]), fileExtension);
    }
    // The text has to match exactly: no other case, no dot, no trailing space, no alias such as
    // "jpg" for jpeg and no partial word.
    for (const char* other : {"CSV", ".csv", "csv ", "jpg", "", "profile"})
        EXPECT_FALSE(supportedFileExtensionsFromRawValue(other)) << other;
}

TEST(SupportedFileExtensionsTest, UniformTypesAreFixedOrLookedUpWithTheDataFallback)
{
    TemporaryDirectory folder;
    // Each line is weight:type:pattern. The pattern *.sqlite3 must not serve "sqlite", *.KML has
    // to match "kml" despite its case, and the last line lacks a pattern and has to be passed
    // over.
    std::ofstream(folder / "globs2") << "# comment\n50:application/vnd.sqlite3:*.sqlite3\n"
                                        "50:application/vnd.google-earth.kml+xml:*.KML\n50:text/x-broken\n";
    const fs::path globs = folder / "globs2";
    // csv and jpeg do not occur in the file, so their types are fixed ones. kml is looked up, and
    // the type found fills both members.
    EXPECT_EQ(utType(SupportedFileExtensions::csv, globs),
              (UTType{"public.comma-separated-values-text", "text/csv"}));
    EXPECT_EQ(utType(SupportedFileExtensions::jpeg, globs), (UTType{"public.jpeg", "image/jpeg"}));
    EXPECT_EQ(utType(SupportedFileExtensions::kml, globs),
              (UTType{"application/vnd.google-earth.kml+xml", "application/vnd.google-earth.kml+xml"}));
    for (const auto unknown : {SupportedFileExtensions::sqlite, SupportedFileExtensions::ilprofile,
                               SupportedFileExtensions::macprofile})
        EXPECT_EQ(utType(unknown, globs), utTypeData());
    // A missing table gives the same fallback as an extension it does not list.
    EXPECT_EQ(utType(SupportedFileExtensions::sqlite, folder / "missing"), utTypeData());
    EXPECT_EQ(utTypeData(), (UTType{"public.data", "application/octet-stream"}));
}

// Adds capture of the log to the file fixture, because writeArtifactsToFile reports failure by an
// empty result and a log line, not by an exception.
class WriteArtifactsToFileTest : public FileManagerServiceTest {
protected:
    static Artifact artifact(std::optional<std::string> key)
    {
        // Without a key the JSON member is left out altogether, which is not the same as an empty
        // text.
        nlohmann::json object{{"name", "artifact"}};
        if (key)
            object["key"] = *key;
        return Artifact::fromJSON(object);
    }

    // Writes the profile and keeps what the call logged.
    std::optional<fs::path> writeProfile(const std::vector<Artifact>& artifacts, const fs::path& target,
                                         const std::string& fileName,
                                         SupportedFileExtensions fileExtension = SupportedFileExtensions::ilprofile)
    {
        // The captured log keeps growing, so just the part added by this call is kept; otherwise a
        // line from an earlier call could satisfy a check.
        const auto logBefore = quarn::testing::capturedLog().size();
        auto written = service.writeArtifactsToFile(artifacts, target, fileName, fileExtension);
        logged = quarn::testing::capturedLog().substr(logBefore);
        return written;
    }

    bool loggedLine(const std::string& text) const { return logged.find(text) != std::string::npos; }

    // Replaced by each writeProfile call, so check it before the next one.
    std::string logged;
};

TEST_F(WriteArtifactsToFileTest, WritesOnePluginPerArtifactInOrderWithEmptyTextForAMissingKey)
{
    // Creates the target folder, which the call does not do itself.
    put("profiles/keep");
    const auto written = writeProfile({artifact("callHistory"), artifact(std::nullopt), artifact("safariHistory")},
                                      folder / "profiles", "selected_plugins");

    // Also makes sure that there is a path before it is dereferenced below.
    ASSERT_EQ(written, folder / "profiles/selected_plugins.ilprofile");
    const auto text = service.readData(*written);
    EXPECT_EQ(TemplateFileModel::fromJSON(nlohmann::json::parse(text)),
              (TemplateFileModel{1, "ileapp", {"callHistory", "", "safariHistory"}}));
    // Pretty-printed, members sorted by name.
    EXPECT_NE(text.find('\n'), std::string::npos);
    EXPECT_LT(text.find("\"format_version\""), text.find("\"leapp\""));
    EXPECT_LT(text.find("\"leapp\""), text.find("\"plugins\""));

    EXPECT_TRUE(loggedLine("writeArtifactsToFile(_:at:fileName:fileExtension:)"));
    // The newline ties the match to the end of the logged path.
    EXPECT_TRUE(loggedLine("Profile written to: " + written->string() + "\n"));
}

TEST_F(WriteArtifactsToFileTest, NamesTheFileByTheExtensionAndLogsThePathPercentEncoded)
{
    fs::create_directory(folder / "mac case");
    // An empty list of artifacts still writes a profile, one with no plugins.
    const auto written = writeProfile({}, folder / "mac case", "Mac Plugins", SupportedFileExtensions::macprofile);

    ASSERT_EQ(written, folder / "mac case/Mac Plugins.macprofile");
    EXPECT_EQ(TemplateFileModel::fromJSON(nlohmann::json::parse(service.readData(*written))).plugins,
              std::vector<std::string>{});
    // The file on disk keeps its spaces; just the logged path is encoded. The second check spells
    // out the expected text, so it does not depend on percentEncodedPath.
    EXPECT_TRUE(loggedLine("Profile written to: " + percentEncodedPath(*written) + "\n"));
    EXPECT_TRUE(loggedLine("/mac%20case/Mac%20Plugins.macprofile\n"));
}

TEST_F(WriteArtifactsToFileTest, ReplacesAnExistingFileWhole)
{
    // The old content is longer than the new profile, so any of it left behind would make the JSON
    // parse fail.
    put("profile.ilprofile", std::string(4096, 'x'));
    const auto written = writeProfile({artifact("a")}, folder.path(), "profile");

    ASSERT_EQ(written, folder / "profile.ilprofile");
    EXPECT_EQ(TemplateFileModel::fromJSON(nlohmann::json::parse(contentOf("profile.ilprofile"))).plugins,
              std::vector<std::string>{"a"});
}

TEST_F(WriteArtifactsToFileTest, IntoAMissingFolderLogsTheWriteErrorAndCreatesNothing)
{
    // Two levels are missing, and neither may be created along the way.
    EXPECT_FALSE(writeProfile({artifact("a")}, folder / "missing/deeper", "profile"));
    EXPECT_FALSE(fs::exists(folder / "missing"));
    EXPECT_TRUE(loggedLine("Error writing to file: "));
    EXPECT_TRUE(loggedLine("No such file or directory"));
    EXPECT_FALSE(loggedLine("Profile written to: "));
}

TEST_F(WriteArtifactsToFileTest, AFileNameWithAPathSeparatorIsRefusedAndNothingLeavesTheFolder)
{
    fs::create_directories(folder / "case/profiles");
    // Each name would leave the folder or need another one: "../escaped" leads to
    // case/escaped.ilprofile, "sub/profile" needs a subfolder, and an absolute path appended with
    // `/` replaces the folder completely.
    for (const std::string& fileName :
         std::vector<std::string>{"../escaped", "sub/profile", (folder / "absolute").string()}) {
        EXPECT_FALSE(writeProfile({artifact("a")}, folder / "case/profiles", fileName)) << fileName;
        EXPECT_TRUE(loggedLine("Error writing to file: ")) << fileName;
    }
    EXPECT_FALSE(fs::exists(folder / "case/escaped.ilprofile"));
    EXPECT_FALSE(fs::exists(folder / "absolute.ilprofile"));
    // Shows that no `sub` folder and no partly written file was left either.
    EXPECT_TRUE(fs::is_empty(folder / "case/profiles"));

    // Dots alone stay inside the folder once the extension is added.
    EXPECT_EQ(writeProfile({artifact("a")}, folder / "case/profiles", ".."),
              folder / "case/profiles/...ilprofile");
}

TEST_F(WriteArtifactsToFileTest, AKeyThatCannotBeEncodedLogsTheEncodingErrorAndWritesNothing)
{
    // The two bytes are not valid UTF-8, which the JSON library refuses to write out by default.
    // One such key rejects the whole profile, the valid "a" included.
    EXPECT_FALSE(writeProfile({artifact("a"), artifact("\xff\xfe")}, folder.path(), "profile"));
    EXPECT_TRUE(loggedLine("Error: Failed to encode TemplateFileModel\n"));
    EXPECT_FALSE(fs::exists(folder / "profile.ilprofile"));
}

} // namespace
} // namespace quarn
