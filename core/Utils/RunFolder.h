#pragma once

#include "core/Utils/FileDescriptor.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace quarn {

// A folder that one run of a program makes for itself in a parent folder,
// named "<prefix>" and six random letters or digits, with the mode 01700: its
// owner's alone, and the sticky bit as its mark, which a folder made as usual
// (by a user, or for a decrypted backup's folder) never has. It is reached
// through its descriptor, opened once, so a move of the parent or of any
// folder above it changes nothing of the run's work in it. The run holds a
// lock on it (flock) for as long as the object lives: a later run tells a
// folder left by a run that ended before it could remove it (a `kill -9`, a
// power cut) from one that is still in use, and removes only the first kind
// (removeLeftoverRunFolders).
class RunFolder {
public:
    // Makes the folder in `parent`, opened by the caller, whose path
    // `parentPath` names it in messages. Throws
    // std::filesystem::filesystem_error naming that path.
    RunFolder(const FileDescriptor& parent, const std::filesystem::path& parentPath, std::string_view prefix);

    RunFolder(RunFolder&&) noexcept = default;
    RunFolder& operator=(RunFolder&&) noexcept = default;

    const FileDescriptor& descriptor() const { return folder_; }
    // Where it was made, for messages: a move of a folder above it is not seen here.
    const std::filesystem::path& path() const { return path_; }

    // Removes everything in the folder and then the folder, from the parent it
    // was made in (the lock is kept until the object goes). Never follows a
    // link. Throws std::filesystem::filesystem_error when something stays.
    void remove();
    // Removes the files in the folder and then the folder, from the parent it
    // was made in, with system calls alone: safe where another thread may be
    // stopped anywhere, as on a signal's path. A folder in it stays, and so
    // does the folder then. Never follows a link.
    void removeFilesAndFolder() const noexcept;

private:
    FileDescriptor parent_;
    std::string name_;
    FileDescriptor folder_;
    std::filesystem::path path_;
};

// The names in the open folder, "." and ".." left out. Throws
// std::filesystem::filesystem_error naming `shown`, the folder's path.
std::vector<std::string> folderEntries(const FileDescriptor& folder, const std::filesystem::path& shown);

// Removes the entry `name` of the open folder, a file or a folder with
// everything below it, never following a link: a folder at a time, each
// opened relative to the one above it, with a bounded number of descriptors
// and no recursion, however deep the tree. Throws
// std::filesystem::filesystem_error naming the entry below `shown` that stays.
void removeFolderEntry(const FileDescriptor& folder, const std::string& name, const std::filesystem::path& shown);

// A folder that a run may have left when it ended before it removed it, and
// what became of it.
struct Leftover {
    enum class Outcome {
        removed,
        notRemoved, // `failure` says why
        notCertain, // the name of a run folder, but not its mark: left in place
    };

    std::filesystem::path path;
    Outcome outcome = Outcome::removed;
    std::error_code failure;

    // "removed <path>, left by a run that was stopped", or why it was not.
    std::string description() const;
};

// Removes each run folder in `parent` (opened by the caller, `parentPath`
// naming it) that RunFolder made with `prefix` and that no running program
// holds locked, with everything in it: a folder of the running user's, with
// the name and the mode RunFolder gives. A folder of that user's with such a
// name but another mode (a user's own, a decrypted one, or one that an
// earlier version of a tool made) is left in place and reported as
// notCertain. Anything else, another user's folder among them, is left alone
// without being opened.
std::vector<Leftover> removeLeftoverRunFolders(const FileDescriptor& parent, const std::filesystem::path& parentPath,
                                               std::string_view prefix);

} // namespace quarn
