/*
 * Drives the browser's view model over a small real directory and checks its items, expanded set,
 * selection, flattened rows and log. toggleExpansion changes the expanded set and may start a read
 * off the main thread, so finishDiskReads has to return before children or rows are compared.
 * flattenItems then turns the tree and the expanded set into rows with levels. Expanding,
 * flattening and selecting all write log lines, so where exact lines are compared the log is
 * emptied right before the step under test.
 */
#include "designkit/DataViews/FileBrowser/FileSystemViewModel.h"
#include "designkit/DataViews/tests/FileBrowserTestSupport.h"
#include "designkit/DataViews/tests/PreviewTestSupport.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>

namespace quarn::kit {
namespace {

using testing::touch;
using quarn::testing::TemporaryDirectory;
using testing::finishDiskReads;
using testing::takeLogLines;


// Looks at root items only and gives null when no name matches. Callers use the result unchecked,
// so they must ask for a name that was in the root when the model was built.
std::shared_ptr<FileSystemItem> named(const FileSystemViewModel& model, const std::string& name)
{
    for (const auto& item : model.items())
        if (item->name == name)
            return item;
    return nullptr;
}

// Reduces the rows to name and level, so one comparison covers order and depth. It flattens the
// tree anew, which adds log lines of its own.
std::vector<std::pair<std::string, std::int64_t>> shown(FileSystemViewModel& model)
{
    std::vector<std::pair<std::string, std::int64_t>> rows;
    for (const auto& row : model.flattenItems(model.items(), 0))
        rows.emplace_back(row.node->name, row.level);
    return rows;
}

// Compares whole lines, for tests where the number and order of the other lines do not matter.
bool contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::ranges::find(lines, line) != lines.end();
}

// The expansion log lines carry only the first eight characters of an identity.
std::string shortID(const UUID& id) { return id.uuidString().substr(0, 8); }

// A folder with two sub-folders and three files: "one" holds three files, "two"
// nothing.
class FileSystemViewModelTest : public ::testing::Test {
protected:
    // The root and "one" hold files of the same names, so only the level tells their rows apart.
    // The files are created out of order, which keeps creation order from passing for sorted
    // order. Taking the log at the end drops what earlier tests left.
    FileSystemViewModelTest()
    {
        std::filesystem::create_directories(root / "one");
        std::filesystem::create_directories(root / "two");
        for (const char* name : {"c.txt", "a.txt", "b.txt"}) {
            touch(root / name);
            touch(root / "one" / name);
        }
        takeLogLines();
    }

    // Each test gets its own fixture and so its own directory, which is why tests may add and
    // delete entries freely.
    TemporaryDirectory root;
};

TEST_F(FileSystemViewModelTest, LoadsTheRootBeforeTheConstructorReturns)
{
    FileSystemViewModel model(root.path().string());
    // Two folders and three files; the three files inside "one" are not counted, since only the
    // root level is read.
    EXPECT_EQ(model.items().size(), 5u);
    EXPECT_TRUE(model.expandedItems().empty());
    EXPECT_FALSE(model.selectedItemID());
    EXPECT_EQ(takeLogLines(), (std::vector<std::string>{"INFO 📁 Loading file system data from: " + root.path().string(),
                                                        "INFO ✅ Loaded 5 root-level item(s) from file system",
                                                        "INFO    └─ Folders: 2, Files: 3"}));

    // A root that does not exist is no special case for the model: it logs the same three lines
    // with counts of zero.
    FileSystemViewModel missing((root / "missing").string());
    EXPECT_TRUE(missing.items().empty());
    const auto lines = takeLogLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "INFO ✅ Loaded 0 root-level item(s) from file system");
    EXPECT_EQ(lines[2], "INFO    └─ Folders: 0, Files: 0");
}

TEST_F(FileSystemViewModelTest, FirstExpansionFindsTheDiskAheadOfMemoryAndReloads)
{
    FileSystemViewModel model(root.path().string());
    // The root load gave "one" an empty child list although it holds three files on disk. The
    // expansion therefore first reports the children as loaded, and only the disk check that
    // follows finds the mismatch.
    const auto one = named(model, "one");
    takeLogLines();

    int announced = 0;
    const auto subscription = model.changed.subscribe([&] { ++announced; });
    model.toggleExpansion(one->id);
    // The disk is read off the main thread: the expansion returns before it.
    EXPECT_TRUE(model.isReadingDisk());
    EXPECT_TRUE(one->children->empty());
    EXPECT_EQ(announced, 0) << "the view redraws once the folder is read";
    ASSERT_TRUE(finishDiskReads(model));
    EXPECT_EQ(announced, 1);
    auto lines = takeLogLines();
    // The item's own load lines sit between the re-check's announcement and its verdict.
    ASSERT_EQ(lines.size(), 12u);
    const std::string path = (root / "one").string();
    EXPECT_EQ(lines[0], "INFO 🔼 EXPANDED: 'one' (ID: " + shortID(one->id) + ")");
    EXPECT_EQ(lines[1], "INFO    └─ Children already loaded (0 items), showing in table");
    EXPECT_EQ(lines[2], "FAULT    └─ ⚠️ Folder 'one' has 0 children (may be empty or was loaded when empty)");
    EXPECT_EQ(lines[3], "DEBUG    └─ Folder path: " + path);
    EXPECT_EQ(lines[4], "INFO    └─ 🔍 Disk check: Found 3 item(s) on disk in 'one'");
    EXPECT_EQ(lines[5], "FAULT    └─ ⚠️ Mismatch detected! Folder has 3 items on disk but 0 in memory.");
    EXPECT_TRUE(lines[6].starts_with("INFO    └─ Sample items: ")) << lines[6];
    // The order of the sample is not fixed here, so each name is looked for anywhere in the line.
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        EXPECT_NE(lines[6].find(name), std::string::npos) << lines[6];
    EXPECT_EQ(lines[7], "INFO    └─ 🔄 Auto-reloading folder to fix mismatch...");
    EXPECT_EQ(lines[11], "INFO    └─ ✅ Reloaded! Now has 3 child item(s) in memory");

    const auto rows = model.flattenItems(model.items(), 0);
    EXPECT_EQ(shown(model), (std::vector<std::pair<std::string, std::int64_t>>{
                                {"one", 0}, {"a.txt", 1}, {"b.txt", 1}, {"c.txt", 1}, {"two", 0},
                                {"a.txt", 0}, {"b.txt", 0}, {"c.txt", 0}}));
    EXPECT_TRUE(rows[0].isExpanded);
    // A row takes over its node's identity, so it stays the same row each time the tree is
    // flattened.
    EXPECT_EQ(rows[1].id, rows[1].node->id);
    lines = takeLogLines();
    // Two flattenings ran since the log was last taken, the one stored in rows and the one inside
    // shown. Each writes one line for the expanded folder.
    EXPECT_EQ(std::ranges::count(lines, "DEBUG ➕ Added 3 child row(s) for folder 'one'"), 2);
}

TEST_F(FileSystemViewModelTest, AReadEndingAfterTheModelIsDropped)
{
    auto model = std::make_unique<FileSystemViewModel>(root.path().string());
    // This shared pointer keeps the node alive after the model is gone, so its children can still
    // be examined.
    const auto one = named(*model, "one");
    model->toggleExpansion(one->id);
    ASSERT_TRUE(model->isReadingDisk());
    model.reset();
    // Nothing is expected to happen, so there is no condition to wait for. The fixed wait gives
    // the read time to end and a late result time to arrive.
    testing::settle();
    EXPECT_TRUE(one->children->empty()) << "nothing was applied to the tree";
}

TEST_F(FileSystemViewModelTest, AnEmptyFolderMatchesTheDiskAndAddsNoRows)
{
    FileSystemViewModel model(root.path().string());
    const auto two = named(model, "two");
    takeLogLines();
    model.toggleExpansion(two->id);
    ASSERT_TRUE(finishDiskReads(model));
    const auto lines = takeLogLines();
    // Six lines instead of the twelve of a reload: zero entries on disk and zero in memory agree,
    // so the item is not loaded again.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[5], "DEBUG    └─ ✅ Disk and memory match (0 items)");
    EXPECT_EQ(model.flattenItems(model.items(), 0).size(), 5u);
}

TEST_F(FileSystemViewModelTest, SampleNamesOnlyTheFirstFiveEntries)
{
    // Seven entries exceed the limit of five, so the cut has something to remove.
    for (int index = 0; index < 7; ++index)
        touch(root / "two" / ("f" + std::to_string(index)));
    FileSystemViewModel model(root.path().string());
    takeLogLines();
    model.toggleExpansion(named(model, "two")->id);
    ASSERT_TRUE(finishDiskReads(model));
    const auto lines = takeLogLines();
    const auto sample = std::ranges::find_if(lines, [](const auto& line) { return line.find("Sample items") != std::string::npos; });
    ASSERT_NE(sample, lines.end());
    // Five names are separated by four commas; all seven would give six. The names themselves
    // contain none.
    EXPECT_EQ(std::ranges::count(*sample, ','), 4) << *sample;
}

TEST_F(FileSystemViewModelTest, CollapsingHidesRowsButKeepsChildrenLoaded)
{
    FileSystemViewModel model(root.path().string());
    const auto one = named(model, "one");
    model.toggleExpansion(one->id);
    ASSERT_TRUE(finishDiskReads(model));
    takeLogLines();

    // The second toggle of the same identity collapses the folder.
    model.toggleExpansion(one->id);
    EXPECT_EQ(takeLogLines(), (std::vector<std::string>{"INFO 🔽 COLLAPSED: 'one' (ID: " + shortID(one->id) + ")",
                                                        "INFO    └─ Hiding 3 child item(s) from table"}));
    EXPECT_EQ(model.flattenItems(model.items(), 0).size(), 5u);
    EXPECT_EQ(one->children->size(), 3u);

    std::filesystem::remove(root / "one" / "a.txt"); // no disk read may notice this
    // With three children in memory there is no reason to check the disk, so no read starts. The
    // deleted file keeps its row, hence 5 + 3 = 8 rows below.
    model.toggleExpansion(one->id);
    EXPECT_FALSE(model.isReadingDisk());
    EXPECT_EQ(takeLogLines(), (std::vector<std::string>{"INFO 🔼 EXPANDED: 'one' (ID: " + shortID(one->id) + ")",
                                                        "INFO    └─ Children already loaded (3 items), showing in table"}));
    EXPECT_EQ(model.flattenItems(model.items(), 0).size(), 8u);
}

TEST_F(FileSystemViewModelTest, NestedExpansionListsDescendantsDepthFirst)
{
    std::filesystem::create_directories(root / "one" / "inner");
    touch(root / "one" / "inner" / "deep.txt");
    FileSystemViewModel model(root.path().string());
    const auto one = named(model, "one");
    model.toggleExpansion(one->id);
    ASSERT_TRUE(finishDiskReads(model));
    // "inner" is at index 0 because folders sort first. The first read must have finished by now,
    // as the child list is empty until then.
    model.toggleExpansion((*one->children)[0]->id);
    ASSERT_TRUE(finishDiskReads(model));
    takeLogLines();

    EXPECT_EQ(shown(model), (std::vector<std::pair<std::string, std::int64_t>>{
                                {"one", 0}, {"inner", 1}, {"deep.txt", 2}, {"a.txt", 1}, {"b.txt", 1}, {"c.txt", 1},
                                {"two", 0}, {"a.txt", 0}, {"b.txt", 0}, {"c.txt", 0}}));
    const auto lines = takeLogLines();
    // The count covers all descendants: the four entries of "one" plus "deep.txt" inside "inner".
    EXPECT_TRUE(contains(lines, "DEBUG ➕ Added 5 child row(s) for folder 'one'"));

    // Collapsing the outer folder hides the inner one's rows too; they return with it.
    model.toggleExpansion(one->id);
    EXPECT_EQ(model.flattenItems(model.items(), 0).size(), 5u);
    model.toggleExpansion(one->id);
    // Five root rows, four in "one" and one in "inner". The inner folder stayed in the expanded
    // set while it was hidden, so one toggle brings back both levels.
    EXPECT_EQ(model.flattenItems(model.items(), 0).size(), 10u);
}

TEST_F(FileSystemViewModelTest, AnUnreadableExpandedFolderRetriesOnEveryFlattening)
{
    FileSystemViewModel model(root.path().string());
    const auto two = named(model, "two");
    // The list is made absent because an empty one would count as loaded. The directory goes only
    // after the model has listed it, which leaves a node whose folder can no longer be read.
    two->children.reset();
    std::filesystem::remove(root / "two");
    model.toggleExpansion(two->id);
    ASSERT_TRUE(finishDiskReads(model));
    EXPECT_TRUE(contains(takeLogLines(), "FAULT    └─ No children found or accessible for 'two'"));
    // A failed load leaves the children absent, so the next flattening tries again. The log is
    // emptied in each pass, so the second pass has to produce its own message.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(model.flattenItems(model.items(), 0).size(), 5u);
        const auto lines = takeLogLines();
        EXPECT_TRUE(contains(lines, "FAULT ⚠️ No children loaded for folder 'two' (may be empty or inaccessible)"));
    }
}

TEST_F(FileSystemViewModelTest, UnknownIDsAndFilesAreRecordedWithoutRows)
{
    FileSystemViewModel model(root.path().string());
    const UUID stranger;
    takeLogLines();
    model.toggleExpansion(stranger);
    // The identity enters the expanded set even though no item has it; the log then says
    // 'Unknown'.
    EXPECT_TRUE(model.expandedItems().contains(stranger));
    EXPECT_EQ(takeLogLines(), std::vector<std::string>{"INFO 🔼 EXPANDED: 'Unknown' (ID: " + shortID(stranger) + ")"});

    const auto file = named(model, "a.txt");
    model.toggleExpansion(file->id);
    const auto rows = model.flattenItems(model.items(), 0);
    ASSERT_EQ(rows.size(), 5u);
    // Index 2 is "a.txt", after the folders "one" and "two". A file can be marked as expanded, but
    // it adds no rows.
    EXPECT_TRUE(rows[2].isExpanded);
}

TEST_F(FileSystemViewModelTest, SelectionKeepsTheLastURLUntilAnotherItemWithOne)
{
    FileSystemViewModel model(root.path().string());
    EXPECT_FALSE(model.getSelectedItemURLAndPath().url);
    EXPECT_FALSE(model.getSelectedItemURLAndPath().path);
    const auto file = named(model, "b.txt");
    takeLogLines();

    model.setSelectedItemID(file->id);
    EXPECT_EQ(takeLogLines(), std::vector<std::string>{"INFO 📂 Selected: 'b.txt' -> " + (root / "b.txt").string()});
    // Clearing the selection writes no log line and leaves the remembered URL and path as they
    // were.
    model.setSelectedItemID(std::nullopt);
    EXPECT_TRUE(takeLogLines().empty());
    EXPECT_EQ(model.getSelectedItemURLAndPath().url, root / "b.txt");
    EXPECT_EQ(model.getSelectedItemURLAndPath().path, (root / "b.txt").string());

    auto sample = FileSystemItem::createDummyData();
    const UUID sampleID = sample[3]->id;
    // The list is copied, extended and set back, because a selected identity is looked up among
    // the model's own items. The sample "README.md" has no URL, so selecting it must not replace
    // the remembered one.
    auto items = model.items();
    items.push_back(sample[3]);
    model.setItems(items);
    model.setSelectedItemID(sampleID);
    EXPECT_EQ(model.getSelectedItemURLAndPath().url, root / "b.txt");
    const UUID stranger;
    model.setSelectedItemID(stranger);
    EXPECT_EQ(takeLogLines(), (std::vector<std::string>{"INFO 📂 Selected: 'README.md' (no URL available)",
                                                        "FAULT 📂 Selected unknown item with id " + stranger.uuidString()}));
    // An unknown identity is still stored as the selection, although the log reports it as a
    // fault.
    EXPECT_EQ(model.selectedItemID(), stranger);
}

} // namespace
} // namespace quarn::kit
