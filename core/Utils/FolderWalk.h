#pragma once

#include "core/Utils/FileDescriptor.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quarn {

// The open folders from a base folder down to the one a walk stands in, each
// opened relative to the one above it without following a link. However deep
// it goes it holds at most maxOpen descriptors of its own: a folder far above
// is closed, and opened again through ".." of the one below it when the walk
// climbs back, only when that is still the folder it came down through (one
// moved meanwhile fails with ESTALE). Errors are
// std::filesystem::filesystem_error with the text given, naming the folder.
class FolderPath {
public:
    static constexpr std::size_t maxOpen = 16;

    // Stands in `base`, which it borrows and never closes; `shown` names it in messages.
    FolderPath(const FileDescriptor& base, std::filesystem::path shown, const char* failure);

    // The folder it stands in: open, while the FolderPath lives and stays there.
    const FileDescriptor& folder() const;
    // Where it stands, for messages.
    const std::filesystem::path& path() const { return path_; }
    // How many folders below the base it stands.
    std::size_t depth() const { return levels_.size(); }

    // Goes down into the folder `name` of the one it stands in, shown in
    // messages as `shownName` (its name when empty).
    void enter(const std::string& name, const std::string& shownName = {});
    // Climbs back to the folder above, which it opens again when it was closed.
    void leave();
    // The folder above the one it stands in (the base's parent is not reached).
    const FileDescriptor& above();
    // The name of the folder it stands in, in the one above.
    const std::string& name() const { return levels_.back().name; }

private:
    struct Level {
        FileDescriptor folder; // closed while the walk is far below it
        dev_t device = 0;
        ino_t inode = 0;
        std::string name;
    };

    const FileDescriptor& base_;
    std::filesystem::path path_;
    const char* failure_;
    std::vector<Level> levels_;
};

// What a walk does with each entry: `entry` is called with the folder the walk
// stands in, an entry's name there and the path that shows it, and tells
// whether the entry is a folder to walk into; `leave` is called in such a
// folder once each of its entries was visited, before the walk climbs out.
struct FolderVisitor {
    enum class Next { sibling, walkInto };

    std::function<Next(FolderPath& at, const std::string& name, const std::filesystem::path& shown)> entry;
    std::function<void(FolderPath& at)> leave;
};

// Visits the entry `name` of the open folder `base`, shown as `shown`, and,
// when it is a folder the visitor walks into, everything below it: a folder at
// a time, each listed once on the way down, without recursion and through a
// FolderPath, so that neither the stack nor the descriptors held grow with the
// depth. Listing a folder that changes meanwhile sees it as it was listed.
// Throws std::filesystem::filesystem_error with `failure` as the text.
void walkFolderEntry(const FileDescriptor& base, const std::string& name, const std::filesystem::path& shown,
                     const char* failure, const FolderVisitor& visitor);

// The status of `name` in `folder`, a link itself and not what it leads to.
// Throws std::filesystem::filesystem_error naming `shown`.
struct stat entryStatus(const FileDescriptor& folder, const std::string& name, const std::filesystem::path& shown);

// The names in the open folder, "." and ".." left out. Throws
// std::filesystem::filesystem_error naming `shown`, the folder's path.
std::vector<std::string> folderEntries(const FileDescriptor& folder, const std::filesystem::path& shown);

// The text of the link `name` of the open folder, whose status gave `size`.
// Throws std::filesystem::filesystem_error naming `shown`, the link's path.
std::string readLinkAt(const FileDescriptor& folder, const std::string& name, std::size_t size,
                       const std::filesystem::path& shown);

// Copies the entry `name` of `from` (a file, a link as a link, or a folder
// with everything in it) to the entry `toName` of `to`, where nothing may be,
// through walkFolderEntry beside a FolderPath of the copy: however deep the
// tree, both hold a bounded number of descriptors. Each file is copied by
// copyRegularFileAt; each folder gets its mode once everything in it is
// copied, so that a read-only folder is copied by any account that can read
// it. Anything else (a pipe, a device) fails the copy. With
// `flush`, each file and folder made, and `to`, is on the disk before it
// returns; without, the caller flushes what it needs there once for all.
// `made`, when given, is set once the entry `toName` is made, so that a caller
// knows what of a failed copy is its own. Throws
// std::filesystem::filesystem_error naming `shownFrom` or `shownTo` or an
// entry below them.
void copyFolderEntry(const FileDescriptor& from, const std::string& name, const FileDescriptor& to,
                     const std::string& toName, const std::filesystem::path& shownFrom,
                     const std::filesystem::path& shownTo, bool flush, bool* made = nullptr);

// Removes the entry `name` of the open folder, a file or a folder with
// everything below it, through walkFolderEntry: every name is removed
// relative to its open folder, so a link is removed itself, never followed,
// however the tree changes meanwhile. A folder of this account's own is given
// its owner's rights before it is emptied, so that a read-only folder's copy
// goes as well. Throws std::filesystem::filesystem_error
// naming the entry below `shown`, the folder's path, that stays.
void removeFolderEntry(const FileDescriptor& folder, const std::string& name, const std::filesystem::path& shown);

} // namespace quarn
