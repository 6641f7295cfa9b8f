#include "core/Utils/FolderWalk.h"

#include "testing/AnotherAccount.h"
#include "testing/FatMount.h"
#include "testing/FileContent.h"
#include "testing/TemporaryDirectory.h"
#include "testing/TestRunFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quarn {
namespace {

namespace fs = std::filesystem;

// What the work threw; empty when it went through.
std::string failureOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

// The mode of everything below `folder`, by relative path.
std::map<std::string, mode_t> modesBelow(const fs::path& folder)
{
    std::map<std::string, mode_t> modes;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        modes[entry.path().lexically_relative(folder).string()] = testing::modeOf(entry.path());
    return modes;
}

// Runs the work as another account than the super-user: played by the
// process when the tests run as the super-user, or the account they run as.
void asAnotherAccount(const std::function<void()>& work)
{
    std::optional<testing::ActingAsAnotherAccount> account;
    if (::geteuid() == 0) {
        account.emplace();
        ASSERT_TRUE(account->acting()) << account->why();
    }
    work();
}

// A configuration folder holding a template set as a disk image keeps it:
// read-only folders (0555), one below the other deeper than the walk keeps
// open, each with a file, all another account's. That account, and the
// super-user, copy it onto a disk that keeps modes and onto a FAT one that
// keeps none, and remove the copy; the account removes its folder too. The
// copy of a folder made read-only before it was filled took no file, and a
// read-only folder of the account's own could not be emptied by it. Where the
// disk keeps modes, each entry's copy has its source's.
TEST(CopyFolderEntry, AReadOnlyFolderIsCopiedWithItsModeAndRemovedByTheAccountThatRunsTheCopy)
{
    const testing::TemporaryDirectory root(testing::systemTemporaryRunFolder());
    const bool asRoot = ::geteuid() == 0;
    // The other account reaches the test's folder and, through FUSE, the FAT
    // disk mounted for all.
    fs::permissions(root.path(), fs::perms::others_exec, fs::perm_options::add);
    const testing::FatMount fat(root / "disk", {.everyAccount = asRoot});
    const fs::path own = root / "own";
    fs::create_directory(own);
    ASSERT_EQ(asRoot ? ::chown(own.c_str(), testing::anotherAccount, testing::anotherAccount) : 0, 0);

    const fs::path source = own / "Configuration";
    // ASCII: the FUSE driver takes no other names.
    const fs::path templates = source / "Templates";
    ASSERT_NO_FATAL_FAILURE(asAnotherAccount([&] {
        testing::putFile(source / "settings.json", "{\"examiner\": \"Ana\"}");
        testing::putFile(templates / "case-template.json", "{\"template\": 1}");
        fs::path deepest = templates;
        for (std::size_t level = 0; level <= FolderPath::maxOpen + 2; ++level) {
            deepest /= "level " + std::to_string(level);
            testing::putFile(deepest / "notes.txt", "level " + std::to_string(level));
        }
        for (fs::path folder = deepest; folder != source; folder = folder.parent_path())
            fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read
                                        | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
        fs::create_directory(own / "copies");
    }));
    const auto sourceContents = testing::folderContents(source);

    struct Disk {
        const char* name;
        fs::path folder;
        bool keepsModes;
    };
    const auto copyAndRemove = [&](const Disk& disk) {
        SCOPED_TRACE(disk.name);
        const FileDescriptor from = openFile(own, O_RDONLY | O_DIRECTORY);
        const FileDescriptor to = openFile(disk.folder, O_RDONLY | O_DIRECTORY);
        const fs::path copy = disk.folder / "Configuration";

        EXPECT_EQ(failureOf([&] { copyFolderEntry(from, "Configuration", to, "Configuration", source, copy, true); }), "");
        EXPECT_EQ(testing::folderContents(copy), sourceContents);
        if (disk.keepsModes) {
            EXPECT_EQ(testing::modeOf(copy / templates.filename()), 0555u);
            EXPECT_EQ(modesBelow(copy), modesBelow(source));
        }

        EXPECT_EQ(failureOf([&] { removeFolderEntry(to, "Configuration", disk.folder); }), "");
        EXPECT_FALSE(fs::exists(fs::symlink_status(copy)));
    };
    std::vector<Disk> disks{{"a disk that keeps modes", own / "copies", true}};
    if (fat.mounted())
        disks.push_back({"FAT", fat.path(), false});
    else
        std::cout << "Not tried on a FAT disk: " << fat.why() << std::endl;
    for (const Disk& disk : disks) {
        if (asRoot) {
            SCOPED_TRACE("the super-user");
            copyAndRemove(disk);
        }
        SCOPED_TRACE("another account");
        ASSERT_NO_FATAL_FAILURE(asAnotherAccount([&] { copyAndRemove(disk); }));
    }
    ASSERT_NO_FATAL_FAILURE(asAnotherAccount([&] {
        EXPECT_EQ(failureOf([&] { removeFolderEntry(openFile(own, O_RDONLY | O_DIRECTORY), "Configuration", own); }), "");
    }));
    EXPECT_FALSE(fs::exists(fs::symlink_status(source)));
}

} // namespace
} // namespace quarn
