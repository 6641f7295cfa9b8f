#pragma once

#include "core/Models/Date.h"
#include "core/Models/ObservableObject.h"
#include "core/Models/UUID.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quarn::kit {

// One file or folder of the file browser's tree. A folder reads its own
// directory, one level, only when asked; a parent holds its children and a node
// never knows its parent. Nodes are shared, never copied.
class FileSystemItem {
public:
    using Children = std::vector<std::shared_ptr<FileSystemItem>>;

    // A file keeps no child list; a folder gets an empty one when none is given.
    // An empty kind becomes "Folder" or "Document".
    FileSystemItem(UUID id, std::string name, bool isFolder, std::optional<Children> children, Date dateModified,
                   std::optional<std::int64_t> size, std::string kind, std::optional<std::filesystem::path> url);

    const UUID id;
    std::string name;
    bool isFolder;
    // Absent: not loaded, or the last load failed.
    std::optional<Children> children;
    Date dateModified;
    std::optional<std::int64_t> size;
    std::string kind;
    // Absent for sample nodes; a folder without one never loads.
    std::optional<std::filesystem::path> url;

    // Sent before and after a load changes `children`.
    ChangeSignal<> objectWillChange;

    // One level of a folder as read from disk, on any thread.
    struct FolderRead {
        std::chrono::steady_clock::time_point started;
        // The listing's error; empty when the folder was listed.
        std::string failure;
        std::size_t listedCount = 0;
        // Listed entries whose attributes could not be read: name and reason.
        std::vector<std::pair<std::string, std::string>> skipped;
        // New nodes of the readable entries, folders first, then by name.
        Children children;
    };

    // Reads the folder's entries unless this is a file, has no URL, or (without
    // `force`) already holds a child list; an empty list counts as loaded.
    // Never throws: a failed listing leaves `children` absent and is logged.
    void loadChildrenIfNeeded(bool force);
    // The same with this folder's entries read ahead by readFolder(), so that
    // the calling thread need not wait for the disk: the same steps, log lines
    // and announcements, the listing's time included in the one logged.
    void loadChildrenIfNeeded(bool force, FolderRead readAhead);

    // Lists `folder` and reads its entries' attributes. Touches no node and
    // logs nothing, so any thread may call it.
    static FolderRead readFolder(const std::filesystem::path& folder);

    // The entries of one directory, folders first, then by name; empty (with a
    // line on standard output) when the path is missing or cannot be listed.
    static Children loadFromFileSystem(const std::string& path);

    // A new sample tree for demonstrations, with no URLs.
    static Children createDummyData();

    // The display kind of a directory entry, from its name alone.
    static std::string fileKind(const std::filesystem::path& entry, bool isDirectory);

private:
    // Steps before the listing; whether the load goes on.
    bool beginLoading(bool force);
    void finishLoading(FolderRead read);
};

} // namespace quarn::kit
