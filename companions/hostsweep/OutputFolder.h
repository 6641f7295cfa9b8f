#pragma once

#include "core/Utils/FileDescriptor.h"

#include <filesystem>
#include <set>
#include <string>

namespace quarn::hostsweep {

// The collection's output folder, held open. The tool runs with administrator
// rights, so a link planted below the output would lead its copies anywhere on
// the machine: every folder and file below the output is opened or made
// relative to its open parent folder, and a link found in the way is refused,
// never followed. The output folder's own path is the caller's and is taken as
// it stands.
class OutputFolder {
public:
    // Makes the folder where it is missing and opens it. Throws std::system_error.
    explicit OutputFolder(const std::filesystem::path& path);

    const std::filesystem::path& path() const { return path_; }

    // Opens the regular file at `relative` with the open(2) flags (O_CREAT
    // makes it, with the folders before it; O_TRUNC empties it once it has
    // passed the checks). Gives none, with `problem` saying why, when a
    // component is a link (named in `problem`), ".." or not a folder, or the
    // file is not a regular file or has other hard links (named in `problem`).
    // Below a folder this run made, a file opened with O_TRUNC is made with
    // O_EXCL, so that it never replaces another file of the run: on a
    // case-insensitive disk "notes.db" opens "Notes.db", and is refused then
    // (`problem` says so). In a folder that was there before the run, it
    // replaces a file an earlier run wrote, as a run into the same output
    // again is meant to.
    FileDescriptor openFile(const std::filesystem::path& relative, int flags, std::string& problem);

    // Removes the file at `relative`, reached as openFile reaches it.
    void removeFile(const std::filesystem::path& relative);

private:
    struct Folder {
        int descriptor;  // -1 when it cannot be opened
        bool madeByRun; // or a folder below one this run made
    };

    // The folder at `relative`, made where missing, or -1 with `problem` set.
    // The last folder stays open: the files of an artifact come sorted, so
    // most share their folder with the file before.
    Folder openFolder(const std::filesystem::path& relative, std::string& problem);

    std::filesystem::path path_;
    FileDescriptor root_;
    std::filesystem::path lastFolderPath_;
    FileDescriptor lastFolder_;
    bool lastFolderMadeByRun_ = false;
    std::set<std::filesystem::path> madeFolders_; // relative to the output
};

} // namespace quarn::hostsweep
