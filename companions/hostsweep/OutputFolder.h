#pragma once

#include "core/Utils/FileDescriptor.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>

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
    // A file opened with O_TRUNC never replaces another file written in this
    // run: on a case-insensitive disk "notes.db" opens "Notes.db", and
    // "Users/alice/x" opens "Users/Alice/x", and such a name is refused then
    // (`problem` says so). A file that an earlier run wrote is replaced, as a
    // run into the same output again is meant to.
    FileDescriptor openFile(const std::filesystem::path& relative, int flags, std::string& problem);

    // Removes the file at `relative`, reached as openFile reaches it.
    void removeFile(const std::filesystem::path& relative);

private:
    // The folder at `relative`, made where missing, or -1 with `problem` set.
    // The last folder stays open: the files of an artifact come sorted, so
    // most share their folder with the file before.
    int openFolder(const std::filesystem::path& relative, std::string& problem);

    // True when the file open with `status`, found at `relative` in `folder`
    // where no new file could be made, is one this run wrote, or when that
    // cannot be told (`problem` then says why).
    bool writtenInThisRun(int folder, const struct stat& status, const std::filesystem::path& relative,
                          std::string& problem);
    void rememberWritten(const struct stat& status, const std::filesystem::path& relative);

    std::filesystem::path path_;
    FileDescriptor root_;
    std::filesystem::path lastFolderPath_;
    FileDescriptor lastFolder_;

    // The files written in this run: by device and inode, and by their path
    // in its caseless form for the disks that give each spelling of a name an
    // inode of its own (FUSE mounts of FAT and exFAT), where the inode cannot
    // tell that two spellings name one file.
    std::set<std::pair<dev_t, ino_t>> writtenFiles_;
    std::set<std::string> writtenCaselessPaths_;
    // Per device: whether one file has one inode under every spelling of its
    // name, as the disk answered a probe.
    std::map<dev_t, bool> inodePerFile_;
};

} // namespace quarn::hostsweep
