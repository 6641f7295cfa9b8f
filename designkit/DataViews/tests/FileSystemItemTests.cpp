/*
 * Pins down the tree node behind the file browser: how a node is built, how its kind text is
 * chosen, how one directory level is listed and how children are loaded on demand. The disk tests
 * fill a temporary directory and compare the nodes read from it. The on-demand tests also count
 * objectWillChange announcements and compare log text. The log outlives a single test, so
 * takeLogLines is called right before the action under test to drop earlier lines.
 */
#include "designkit/DataViews/FileBrowser/FileSystemItem.h"
#include "designkit/DataViews/tests/FileBrowserTestSupport.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace quarn::kit {
namespace {

using testing::touch;
using quarn::testing::TemporaryDirectory;
using testing::takeLogLines;

std::vector<std::string> names(const FileSystemItem::Children& items)
{
    std::vector<std::string> result;
    for (const auto& item : items)
        result.push_back(item->name);
    return result;
}

// Makes a folder node without touching the disk, so the path need not exist. The absent children
// argument becomes an empty list, which means the node already counts as loaded and only a forced
// load will read its directory.
std::shared_ptr<FileSystemItem> folderNode(const std::filesystem::path& url)
{
    return std::make_shared<FileSystemItem>(UUID(), url.filename().string(), true, std::nullopt, Date(), std::nullopt,
                                            "", url);
}

TEST(FileSystemItem, InitialiserKeepsTheShapeOfFilesAndFolders)
{
    // Children are handed to a file on purpose: the constructor has to drop them.
    const FileSystemItem::Children someChildren{folderNode("/x")};
    const FileSystemItem file(UUID(), "a", false, someChildren, Date(), 3, "", std::nullopt);
    EXPECT_FALSE(file.children);
    EXPECT_EQ(file.kind, "Document");

    const FileSystemItem folder(UUID(), "b", true, std::nullopt, Date(), std::nullopt, "", std::nullopt);
    ASSERT_TRUE(folder.children);
    EXPECT_TRUE(folder.children->empty());
    EXPECT_EQ(folder.kind, "Folder");

    // A kind that is given wins over the one worked out from the name: "c" has no extension, yet
    // the node keeps "PDF".
    const FileSystemItem named(UUID(), "c", false, std::nullopt, Date(), std::nullopt, "PDF", std::nullopt);
    EXPECT_EQ(named.kind, "PDF");
}

TEST(FileSystemItem, KindComesFromTheLowerCaseExtension)
{
    // Only the last extension counts, so "archive.tar.GZ" gives "GZ", and one without a friendly
    // name is shown in capitals. A leading dot starts no extension: ".hidden" is a "Document",
    // while ".config.Swift" is "Swift". Dots in parent folders are ignored, and the directory flag
    // outranks the name, as "Tool.app" shows.
    const struct {
        const char* name;
        bool isDirectory;
        const char* kind;
    } cases[] = {
        {"PHOTO.JPG", false, "JPEG"}, {"notes", false, "Document"},   {"data.xyz", false, "XYZ"},
        {"b.txt", false, "Text"},     {"x.dmg", false, "Disk Image"}, {"Tool.app", true, "Folder"},
        {"z", true, "Folder"},        {".hidden", false, "Document"},
        {"trailing.", false, "Document"}, {"/cases/a.b/archive.tar.GZ", false, "GZ"},
        {"/cases/.config.Swift", false, "Swift"}, {"notes.markdown", false, "MARKDOWN"},
        {"/cases/a.b/README", false, "Document"},
    };
    for (const auto& each : cases)
        EXPECT_EQ(FileSystemItem::fileKind(each.name, each.isDirectory), each.kind) << each.name;
}

TEST(FileSystemItem, LoaderListsOneLevelFoldersFirstThenNamesIgnoringCase)
{
    TemporaryDirectory folder;
    touch(folder / "b.txt", 5);
    touch(folder / "A.txt");
    touch(folder / ".hidden");
    // "deep" makes "z" non-empty on disk, so the empty child list checked below proves that the
    // loader stops after one level.
    std::filesystem::create_directories(folder / "z" / "deep");

    const auto items = FileSystemItem::loadFromFileSystem(folder.path().string());
    // "z" leads in spite of its name because folders come first. Among the files the dot sorts
    // before letters, and hidden files are listed too.
    EXPECT_EQ(names(items), (std::vector<std::string>{"z", ".hidden", "A.txt", "b.txt"}));
    EXPECT_EQ(items[0]->kind, "Folder");
    ASSERT_TRUE(items[0]->children);
    EXPECT_TRUE(items[0]->children->empty()) << "sub-folders are not read";
    EXPECT_FALSE(items[0]->size);
    EXPECT_EQ(items[2]->kind, "Text");
    EXPECT_EQ(items[3]->size, 5);
    EXPECT_EQ(items[3]->url, folder / "b.txt");
    EXPECT_NE(items[2]->id, items[3]->id);
}

TEST(FileSystemItem, LoaderReportsAMissingPathOrAFileOnStandardOutput)
{
    TemporaryDirectory folder;
    touch(folder / "file");
    // Messages are compared as prefixes, because the text after "Error loading directory: " is not
    // pinned down here.
    const struct {
        std::filesystem::path path;
        std::string message;
    } cases[] = {
        {folder / "missing", "Path does not exist: " + (folder / "missing").string() + "\n"},
        {folder / "file", "Error loading directory: "},
    };
    // Each pass pairs one capture with one read, since googletest allows a single capture of
    // standard output at a time. The load runs between the two and gives an empty list instead of
    // throwing.
    for (const auto& each : cases) {
        ::testing::internal::CaptureStdout();
        EXPECT_TRUE(FileSystemItem::loadFromFileSystem(each.path.string()).empty());
        EXPECT_TRUE(::testing::internal::GetCapturedStdout().starts_with(each.message)) << each.path;
    }
}

TEST(FileSystemItem, LoadingChildrenHonoursForceAndAnnouncesTwice)
{
    TemporaryDirectory folder;
    const auto node = folderNode(folder.path());
    int announcements = 0;
    const auto subscription = node->objectWillChange.subscribe([&] { ++announcements; });
    takeLogLines();

    // Added after the node was made, so the disk holds one entry while memory holds none. The
    // unforced load must leave that difference alone.
    touch(folder / "a");
    node->loadChildrenIfNeeded(false);
    EXPECT_TRUE(node->children->empty()) << "a present empty list counts as loaded";
    EXPECT_EQ(announcements, 0);
    EXPECT_TRUE(takeLogLines().empty());

    node->loadChildrenIfNeeded(true);
    ASSERT_TRUE(node->children);
    EXPECT_EQ(names(*node->children), std::vector<std::string>{"a"});
    // A successful forced load announces twice, a failed one once, as a later test shows.
    EXPECT_EQ(announcements, 2);
    const auto lines = takeLogLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "DEBUG 📂 Loading children from disk for: '" + node->name + "' at " + folder.path().string());
    EXPECT_EQ(lines[1], "INFO    └─ Found 1 items in directory '" + node->name + "'");
    // The time taken stands in the middle of this line and varies, so only the text on both sides
    // of it is compared.
    EXPECT_TRUE(lines[2].starts_with("INFO ✅ Loaded 1 children for '" + node->name + "' in ")) << lines[2];
    EXPECT_TRUE(lines[2].ends_with("s (Folders: 0, Files: 1)")) << lines[2];
}

TEST(FileSystemItem, AnEmptyDirectoryLogsAnErrorAndEndsWithAnEmptyList)
{
    TemporaryDirectory folder;
    const auto node = folderNode(folder.path());
    takeLogLines();
    node->loadChildrenIfNeeded(true);
    ASSERT_TRUE(node->children);
    EXPECT_TRUE(node->children->empty());
    const auto lines = takeLogLines();
    // One line more than for a filled directory: the error comes before the summary, which moves
    // from index 2 to 3.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], "ERROR    └─ ⚠️ Directory '" + node->name + "' is empty or all items were filtered");
    EXPECT_TRUE(lines[3].ends_with("s (Folders: 0, Files: 0)")) << lines[3];
}

TEST(FileSystemItem, AFailedForcedLoadLeavesNoChildrenAndAnnouncesOnce)
{
    TemporaryDirectory folder;
    const auto node = folderNode(folder / "gone");
    // The node starts with a child, so an absent list afterwards can only be the work of the
    // forced load.
    node->children = FileSystemItem::Children{folderNode("/x")};
    int announcements = 0;
    const auto subscription = node->objectWillChange.subscribe([&] { ++announcements; });
    takeLogLines();
    node->loadChildrenIfNeeded(true);
    // Absent, not empty: this tells a failed read from a directory that holds nothing.
    EXPECT_FALSE(node->children);
    EXPECT_EQ(announcements, 1);
    const auto lines = takeLogLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[1].starts_with("ERROR ❌ Error loading directory contents for 'gone': ")) << lines[1];
}

TEST(FileSystemItem, FilesAndFoldersWithoutURLNeverLoad)
{
    // The file gets the URL of a real directory, so it is refused for being a file and not for
    // lacking a path.
    FileSystemItem file(UUID(), "f", false, std::nullopt, Date(), 1, "", "/");
    FileSystemItem sample(UUID(), "s", true, std::nullopt, Date(), std::nullopt, "", std::nullopt);
    int announcements = 0;
    const auto a = file.objectWillChange.subscribe([&] { ++announcements; });
    const auto b = sample.objectWillChange.subscribe([&] { ++announcements; });
    takeLogLines();
    file.loadChildrenIfNeeded(true);
    sample.loadChildrenIfNeeded(true);
    EXPECT_FALSE(file.children);
    EXPECT_TRUE(sample.children && sample.children->empty());
    EXPECT_EQ(announcements, 0);
    EXPECT_TRUE(takeLogLines().empty());
}

TEST(FileSystemItem, SampleTreesHaveOneShapeAndFreshIdentities)
{
    const auto first = FileSystemItem::createDummyData();
    const auto second = FileSystemItem::createDummyData();
    EXPECT_EQ(names(first), (std::vector<std::string>{"Documents", "Applications", "Downloads", "README.md",
                                                      "config.json"}));
    // Held in a std::function so that the lambda can call itself by name. It counts each item plus
    // all its descendants and checks on the way that no sample item has a URL.
    std::function<int(const FileSystemItem::Children&, int)> count = [&](const auto& items, int depth) {
        int total = 0;
        for (const auto& item : items) {
            EXPECT_FALSE(item->url);
            total += 1 + (item->children ? count(*item->children, depth + 1) : 0);
        }
        return total;
    };
    EXPECT_EQ(count(first, 0), 22);
    EXPECT_EQ(count(second, 0), 22);
    EXPECT_NE(first[0]->id, second[0]->id);
    // The first child of the first child of "Documents".
    const auto& alpha = (*(*first[0]->children)[0]->children)[0];
    EXPECT_EQ(alpha->name, "Project Alpha");
    EXPECT_EQ(names(*alpha->children), (std::vector<std::string>{"main.swift", "utils.swift", "Resources"}));
    // 50 * 1024 * 1024 bytes.
    EXPECT_EQ((*first[2]->children)[1]->size, 52428800);
}

} // namespace
} // namespace quarn::kit
