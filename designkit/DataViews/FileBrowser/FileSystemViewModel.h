#pragma once

#include "core/Models/ObservableObject.h"
#include "core/Models/UUID.h"
#include "core/Services/FileManagerService.h"
#include "designkit/DataViews/FileBrowser/FileSystemItem.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quarn::kit {

// One line of the browser's table; it shares its identity with its node.
struct FileSystemTableRow {
    UUID id;
    std::shared_ptr<FileSystemItem> node;
    std::int64_t level = 0;
    bool isExpanded = false;
};

// The browser's tree, its expanded folders and its selection. The root folder
// loads before the constructor returns; a folder's children load when it is
// expanded. Every step goes to the log. Used on the main thread only: an
// expansion reads the disk on a worker thread and carries on, with its log
// lines in their order, back on the main thread once the read is done.
class FileSystemViewModel {
public:
    explicit FileSystemViewModel(const std::string& path, FileManagerService fileManager = FileManagerService());

    struct Selection {
        std::optional<std::filesystem::path> url;
        std::optional<std::string> path;
    };
    // The last selected item that had a URL; clearing the selection keeps it.
    Selection getSelectedItemURLAndPath() const { return {selectedItemURL_, selectedItemPath_}; }

    const FileSystemItem::Children& items() const { return items_; }
    void setItems(FileSystemItem::Children items);
    const std::optional<UUID>& selectedItemID() const { return selectedItemID_; }
    // Any id, the current one included, selects again; none keeps URL and path.
    void setSelectedItemID(std::optional<UUID> id);
    const std::optional<std::filesystem::path>& selectedItemURL() const { return selectedItemURL_; }
    const std::optional<std::string>& selectedItemPath() const { return selectedItemPath_; }
    const std::set<UUID>& expandedItems() const { return expandedItems_; }
    void setExpandedItems(std::set<UUID> expanded);

    // The rows of `items` and everything expanded below them, depth first. May
    // read the disk for an expanded folder whose children are absent.
    std::vector<FileSystemTableRow> flattenItems(const FileSystemItem::Children& items, std::int64_t level);

    // Expands a collapsed item or collapses an expanded one; the first expansion
    // of an empty folder checks the disk and reloads it when entries are there.
    // An expansion that must read the disk returns before the read is done and
    // announces the change when it has been applied.
    void toggleExpansion(const UUID& id);

    // Whether an expansion still waits for the disk.
    bool isReadingDisk() const { return readsInFlight_ > 0; }

    // After every change of a published field.
    ChangeSignal<> changed;

private:
    // What the disk re-check found away from the main thread.
    struct DiskCheck {
        std::size_t entryCount = 0;
        // The first five entries, in the listing's order.
        std::vector<std::string> sampleNames;
        std::exception_ptr failure;
        // The folder read again when it holds entries, for the reload.
        std::optional<FileSystemItem::FolderRead> reload;
    };

    // Runs `read` on a worker thread, then `apply` with its result on the main
    // thread, unless the model is gone by then.
    template <class Read, class Apply>
    void readOffMainThread(Read read, Apply apply);
    void loadChildren(const std::shared_ptr<FileSystemItem>& item, FileSystemItem::FolderRead read);
    void finishVerifying(const std::string& folderName, FileSystemItem& item, DiskCheck check);
    void appendRows(const FileSystemItem::Children& items, std::int64_t level, std::vector<FileSystemTableRow>& rows);
    void loadFileSystemData(const std::string& path);
    void selectItem(const UUID& id);
    void verifyFolderContents(const std::filesystem::path& folder, const std::string& folderName,
                              const std::shared_ptr<FileSystemItem>& item);
    static std::shared_ptr<FileSystemItem> findItem(const UUID& id, const FileSystemItem::Children& items);

    FileSystemItem::Children items_;
    std::optional<UUID> selectedItemID_;
    std::optional<std::filesystem::path> selectedItemURL_;
    std::optional<std::string> selectedItemPath_;
    std::set<UUID> expandedItems_;
    const FileManagerService fileManager_;
    std::size_t readsInFlight_ = 0;
    // Reads finishing after the model are dropped: they hold this weakly.
    std::shared_ptr<const bool> lifetime_ = std::make_shared<const bool>(true);
};

} // namespace quarn::kit
