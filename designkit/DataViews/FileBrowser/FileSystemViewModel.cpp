/*
 * Holds the browser's tree, expansion and selection, and turns the tree into table rows. The root
 * level is read in the constructor; toggleExpansion() has a folder read on a worker thread and
 * applies the result on the main thread. Changes are announced through `changed` after the state
 * is in place, and a toggle that waits for the disk announces itself when its result is applied.
 * flattenItems() then walks the tree, going below a folder when its id is in the expanded set.
 */
#include "designkit/DataViews/FileBrowser/FileSystemViewModel.h"

#include "core/Utils/LocalizedDescription.h"
#include "core/Utils/QLogger.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <algorithm>
#include <utility>

namespace quarn::kit {
namespace {

using LogLevel = QLogger::LogLevel;

std::string inQuotes(const std::string& name) { return "'" + name + "'"; }

std::string shortID(const UUID& id) { return id.uuidString().substr(0, 8); }

} // namespace

// `read` runs on the worker, so it must work on its own copies and not touch the model. `apply`
// may use the model: destruction and the lifetime check both belong to the main thread, so the
// model can't vanish between the check and the call.
template <class Read, class Apply>
void FileSystemViewModel::readOffMainThread(Read read, Apply apply)
{
    ++readsInFlight_;
    QThreadPool::globalInstance()->start(
        [lifetime = std::weak_ptr(lifetime_), read = std::move(read), apply = std::move(apply), this]() mutable {
            auto result = std::make_shared<decltype(read())>(read());
            // Posted to the application object, which outlives the model; the
            // model's lifetime is looked at only on the main thread.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [lifetime, apply = std::move(apply), result, this]() mutable {
                    if (!lifetime.lock())
                        return;
                    // Counted down before `apply`, so listeners that it notifies see the finished
                    // read as done. With two reads under way, the first to be applied leaves the
                    // count at 1 and isReadingDisk() still true.
                    --readsInFlight_;
                    apply(std::move(*result));
                },
                Qt::QueuedConnection);
        });
}

FileSystemViewModel::FileSystemViewModel(const std::string& path, FileManagerService fileManager)
    : fileManager_(std::move(fileManager))
{
    loadFileSystemData(path);
}

// Expansion and selection are left as they are; an expanded id that isn't in the new tree simply
// matches no item.
void FileSystemViewModel::setItems(FileSystemItem::Children items)
{
    items_ = std::move(items);
    changed.send();
}

void FileSystemViewModel::setSelectedItemID(std::optional<UUID> id)
{
    selectedItemID_ = id;
    // Runs before the signal, so listeners find the URL and path already updated. The id is kept
    // even when selectItem() doesn't find it.
    if (id)
        selectItem(*id);
    changed.send();
}

void FileSystemViewModel::setExpandedItems(std::set<UUID> expanded)
{
    expandedItems_ = std::move(expanded);
    changed.send();
}

// Reads on the calling thread and sends no signal: it is called from the constructor, when nobody
// can have subscribed yet.
void FileSystemViewModel::loadFileSystemData(const std::string& path)
{
    QLogger::log("📁 Loading file system data from: " + path, LogLevel::info);
    items_ = FileSystemItem::loadFromFileSystem(path);
    QLogger::log("✅ Loaded " + std::to_string(items_.size()) + " root-level item(s) from file system", LogLevel::info);
    const auto folders = std::ranges::count_if(items_, [](const auto& item) { return item->isFolder; });
    // What isn't a folder counts as a file: 5 items with 2 folders give 3 files.
    const auto files = static_cast<std::ptrdiff_t>(items_.size()) - folders;
    QLogger::log("   └─ Folders: " + std::to_string(folders) + ", Files: " + std::to_string(files), LogLevel::info);
}

// `level` is the depth given to `items` themselves. With level 0, an expanded folder A holding b,
// followed by a file c, gives A at 0, b at 1 and c at 0.
std::vector<FileSystemTableRow> FileSystemViewModel::flattenItems(const FileSystemItem::Children& items,
                                                                  std::int64_t level)
{
    std::vector<FileSystemTableRow> rows;
    rows.reserve(items.size());
    appendRows(items, level, rows);
    return rows;
}

// Every level appends to the one list, so no row is copied on its way up.
void FileSystemViewModel::appendRows(const FileSystemItem::Children& items, std::int64_t level,
                                     std::vector<FileSystemTableRow>& rows)
{
    for (const auto& item : items) {
        const bool expanded = expandedItems_.contains(item->id);
        rows.push_back({item->id, item, level, expanded});
        // Nothing below a collapsed folder is visited, but expanded ids down there stay in the
        // set, so those folders are open again when this one is reopened.
        if (!item->isFolder || !expanded)
            continue;
        // Absent children mean the folder has no list yet, while an empty list means it was loaded
        // with nothing in it. An id added through setExpandedItems() can arrive here unread, and
        // the load then blocks the calling thread. toggleExpansion() avoids that by sending
        // `changed` after its read is applied.
        if (!item->children) {
            QLogger::log("🔄 Loading children for folder: " + inQuotes(item->name) + " (level " + std::to_string(level) +
                             ")",
                         LogLevel::debug);
            item->loadChildrenIfNeeded(false);
            if (!item->children) {
                QLogger::log("⚠️ No children loaded for folder " + inQuotes(item->name) +
                                 " (may be empty or inaccessible)",
                             LogLevel::warning);
                // The folder keeps its own row, pushed above, and merely gets none below it.
                continue;
            }
            QLogger::log("✅ Loaded " + std::to_string(item->children->size()) + " child item(s) for folder " +
                             inQuotes(item->name),
                         LogLevel::info);
        }
        const std::size_t before = rows.size();
        rows.reserve(before + item->children->size());
        appendRows(*item->children, level + 1, rows);
        // The difference takes in deeper levels too: 3 children, one of them expanded with 2 of
        // its own, are logged as 5 rows.
        QLogger::log("➕ Added " + std::to_string(rows.size() - before) + " child row(s) for folder " +
                         inQuotes(item->name),
                     LogLevel::debug);
    }
}

// Flips the id in the expanded set first, then decides whether the disk is needed. An id that
// isn't in the tree is flipped as well and logged as "Unknown". `id` may refer into the table's
// rows, which a refresh replaces, so it must not be read after changed.send().
void FileSystemViewModel::toggleExpansion(const UUID& id)
{
    const auto item = findItem(id, items_);
    const std::string name = item ? item->name : "Unknown";

    if (expandedItems_.contains(id)) {
        // The children stay in memory, so the next expansion can show them without a read.
        expandedItems_.erase(id);
        QLogger::log("🔽 COLLAPSED: " + inQuotes(name) + " (ID: " + shortID(id) + ")", LogLevel::info);
        if (item && item->isFolder && item->children)
            QLogger::log("   └─ Hiding " + std::to_string(item->children->size()) + " child item(s) from table",
                         LogLevel::info);
        changed.send();
        return;
    }

    expandedItems_.insert(id);
    QLogger::log("🔼 EXPANDED: " + inQuotes(name) + " (ID: " + shortID(id) + ")", LogLevel::info);
    if (item && item->isFolder) {
        if (item->children) {
            const auto count = item->children->size();
            QLogger::log("   └─ Children already loaded (" + std::to_string(count) + " items), showing in table",
                         LogLevel::info);
            // An empty list may be out of date, as entries can have appeared since it was loaded,
            // so the disk is asked again. This returns without a signal; verifyFolderContents()
            // sends it once the answer is in.
            if (count == 0 && item->url) {
                QLogger::log("   └─ ⚠️ Folder " + inQuotes(name) + " has 0 children (may be empty or was loaded when empty)",
                             LogLevel::warning);
                QLogger::log("   └─ Folder path: " + item->url->string(), LogLevel::debug);
                verifyFolderContents(*item->url, name, item);
                return;
            }
        } else {
            QLogger::log("   └─ Loading children for " + inQuotes(name) + "...", LogLevel::info);
            if (item->url) {
                // The worker gets a copy of the path, not the node. The second function holds the
                // node itself, which keeps it alive if setItems() replaces the tree meanwhile. If
                // the folder is collapsed before the read ends, the children are still stored but
                // get no rows.
                readOffMainThread([folder = *item->url] { return FileSystemItem::readFolder(folder); },
                                  [this, item](FileSystemItem::FolderRead read) {
                                      loadChildren(item, std::move(read));
                                      changed.send();
                                  });
                return;
            }
            // A folder without a URL never loads.
            QLogger::log("   └─ No children found or accessible for " + inQuotes(name), LogLevel::warning);
        }
    }
    changed.send();
}

// Needs an item with a URL, which the logging below dereferences; toggleExpansion() tests for one
// before it starts the read.
void FileSystemViewModel::loadChildren(const std::shared_ptr<FileSystemItem>& item, FileSystemItem::FolderRead read)
{
    const std::string& name = item->name;
    item->loadChildrenIfNeeded(false, std::move(read));
    if (!item->children) {
        QLogger::log("   └─ No children found or accessible for " + inQuotes(name), LogLevel::warning);
        QLogger::log("   └─ Folder path: " + item->url->string(), LogLevel::debug);
        return;
    }
    const auto count = item->children->size();
    QLogger::log("   └─ Loaded " + std::to_string(count) + " child item(s), adding to table", LogLevel::info);
    if (count == 0) {
        QLogger::log("   └─ ⚠️ Folder " + inQuotes(name) + " appears to be empty (no children loaded)", LogLevel::warning);
        QLogger::log("   └─ Folder path: " + item->url->string(), LogLevel::debug);
    }
}

void FileSystemViewModel::verifyFolderContents(const std::filesystem::path& folder, const std::string& folderName,
                                               const std::shared_ptr<FileSystemItem>& item)
{
    readOffMainThread(
        [fileManager = fileManager_, folder] {
            DiskCheck check;
            try {
                const auto entries =
                    fileManager.contentsOfDirectory(folder, std::nullopt, false, DirectoryEnumerationOptions::none);
                check.entryCount = entries.size();
                for (std::size_t index = 0; index < std::min<std::size_t>(entries.size(), 5); ++index)
                    check.sampleNames.push_back(entries[index].filename().string());
            } catch (...) {
                // Carried to the main thread as data, where finishVerifying() logs it.
                check.failure = std::current_exception();
            }
            // Read ahead for the reload that a folder with entries and none in memory gets.
            if (!check.failure && check.entryCount > 0)
                check.reload = FileSystemItem::readFolder(folder);
            return check;
        },
        [this, folderName, item](DiskCheck check) {
            finishVerifying(folderName, *item, std::move(check));
            // Sent whatever the check found, a failure included: the folder's id is already in the
            // expanded set and toggleExpansion() left the announcement to this point.
            changed.send();
        });
}

// Compares the listing with what is in memory now, which may have changed while the worker ran.
// With 4 entries on disk and none in memory the folder is reloaded; 0 and 0 are logged as a match;
// 4 against 3 changes nothing and logs no more.
void FileSystemViewModel::finishVerifying(const std::string& folderName, FileSystemItem& item, DiskCheck check)
{
    if (check.failure) {
        QLogger::log("   └─ ❌ Cannot check folder contents: " + localizedDescription(check.failure), LogLevel::error);
        return;
    }
    const auto onDisk = check.entryCount;
    QLogger::log("   └─ 🔍 Disk check: Found " + std::to_string(onDisk) + " item(s) on disk in " + inQuotes(folderName),
                 LogLevel::info);
    // A folder whose children are absent counts as 0, the same as one with an empty list.
    const std::size_t inMemory = item.children ? item.children->size() : 0;
    if (onDisk > 0 && inMemory == 0) {
        QLogger::log("   └─ ⚠️ Mismatch detected! Folder has " + std::to_string(onDisk) + " items on disk but " +
                         std::to_string(inMemory) + " in memory.",
                     LogLevel::warning);
        std::string sample;
        // The first name gets no separator, so two samples become "a, b".
        for (const std::string& name : check.sampleNames)
            sample += (sample.empty() ? "" : ", ") + name;
        QLogger::log("   └─ Sample items: " + sample, LogLevel::info);
        QLogger::log("   └─ 🔄 Auto-reloading folder to fix mismatch...", LogLevel::info);
        // `reload` is filled exactly when the listing succeeded with at least one entry. The
        // return on failure and the test for onDisk > 0 guarantee both here, and loosening either
        // would dereference an empty optional.
        item.loadChildrenIfNeeded(true, std::move(*check.reload));
        if (!item.children)
            QLogger::log("   └─ ❌ Reload failed - still no children in memory", LogLevel::error);
        else
            QLogger::log("   └─ ✅ Reloaded! Now has " + std::to_string(item.children->size()) +
                             " child item(s) in memory",
                         LogLevel::info);
    } else if (onDisk == inMemory) {
        QLogger::log("   └─ ✅ Disk and memory match (" + std::to_string(onDisk) + " items)", LogLevel::debug);
    }
}

// An unknown id or an item without a URL returns early and leaves the previous URL and path
// standing, so these can belong to an earlier item than selectedItemID_ does.
void FileSystemViewModel::selectItem(const UUID& id)
{
    const auto item = findItem(id, items_);
    if (!item) {
        QLogger::log("📂 Selected unknown item with id " + id.uuidString(), LogLevel::warning);
        return;
    }
    if (!item->url) {
        QLogger::log("📂 Selected: " + inQuotes(item->name) + " (no URL available)", LogLevel::info);
        return;
    }
    // URL and path are set together, so getSelectedItemURLAndPath() returns a pair from the same
    // item.
    selectedItemURL_ = item->url;
    selectedItemPath_ = item->url->string();
    QLogger::log("📂 Selected: " + inQuotes(item->name) + " -> " + *selectedItemPath_, LogLevel::info);
}

// Searches depth first through children already in memory, under collapsed folders too, and never
// reads the disk. An item in a folder not yet loaded is therefore not found, and the result is
// null.
std::shared_ptr<FileSystemItem> FileSystemViewModel::findItem(const UUID& id, const FileSystemItem::Children& items)
{
    for (const auto& item : items) {
        if (item->id == id)
            return item;
        if (item->children) {
            if (auto found = findItem(id, *item->children))
                return found;
        }
    }
    return nullptr;
}

} // namespace quarn::kit
