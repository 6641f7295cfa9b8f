#include "companions/hostsweep/OutputFolder.h"

#include "core/Extensions/StringExtensions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace quarn::hostsweep {
namespace {

// A case-insensitive disk (a Mac's own, a FAT or exFAT one) takes
// "Notes.db" and "notes.db" for one file.
constexpr const char* kTakenByThisRun = "the output's disk gives its name to another file written in this run";

// Why `name` in the folder, at `path`, could not be opened, given the open's
// errno: a link in the way is named (O_NOFOLLOW reports it as ELOOP, or as
// ENOTDIR where a folder was wanted).
std::string whyNotOpened(int folder, const std::string& name, const fs::path& path, int error)
{
    struct stat status {};
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode))
        return path.string() + " is a link";
    return std::strerror(error);
}

bool isPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Whether the disk holding `folder` gives a file one inode under every
// spelling of its name. The disk is asked, not guessed: a probe file of the
// tool's own is made in the folder and looked up in capitals. Not found, the
// disk tells names apart by their case; found with the probe's inode, it
// keeps one inode per file (ext4, a Mac's disk, the kernel's FAT and exFAT);
// found with another, each spelling has an inode of its own (FUSE mounts of
// FAT and exFAT). Nothing, with `problem` saying why, when the disk cannot
// be asked.
std::optional<bool> probeInodePerFile(int folder, std::string& problem)
{
    const std::string process = std::to_string(::getpid());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string probeName = ".hostsweep-probe-" + process + "-" + std::to_string(attempt);
        const std::string capitals = ".HOSTSWEEP-PROBE-" + process + "-" + std::to_string(attempt);
        // A file of that name in capitals on a case-sensitive disk would answer for the probe.
        struct stat found {};
        if (::fstatat(folder, capitals.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        const FileDescriptor probe(
            ::openat(folder, probeName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!probe.isOpen() && errno == EEXIST)
            continue;
        if (!probe.isOpen()) {
            problem = std::strerror(errno);
            return std::nullopt;
        }
        struct stat made {};
        const int madeError = ::fstat(probe.get(), &made) == 0 ? 0 : errno;
        const int foundError = ::fstatat(folder, capitals.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
        ::unlinkat(folder, probeName.c_str(), 0);
        if (madeError != 0 || (foundError != 0 && foundError != ENOENT)) {
            problem = std::strerror(madeError != 0 ? madeError : foundError);
            return std::nullopt;
        }
        return foundError == ENOENT || found.st_ino == made.st_ino;
    }
    problem = "no name is free for a probe file";
    return std::nullopt;
}

} // namespace

OutputFolder::OutputFolder(const fs::path& path) : path_(path)
{
    fs::create_directories(path_);
    root_ = FileDescriptor(::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root_.isOpen())
        throw std::system_error(errno, std::generic_category(), "cannot open " + path_.string());
}

int OutputFolder::openFolder(const fs::path& relative, std::string& problem)
{
    if (relative.empty())
        return root_.get();
    if (lastFolder_.isOpen() && relative == lastFolderPath_)
        return lastFolder_.get();

    FileDescriptor folder;
    int parent = root_.get();
    fs::path reached = path_;
    for (const fs::path& part : relative) {
        const std::string name = part.string();
        reached /= part;
        if (!isPlainName(name)) {
            problem = "it does not stay inside " + path_.string();
            return -1;
        }
        FileDescriptor next(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // mkdirat never follows a link either; EEXIST is another writer's folder.
        if (!next.isOpen() && errno == ENOENT && (::mkdirat(parent, name.c_str(), 0777) == 0 || errno == EEXIST))
            next = FileDescriptor(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.isOpen()) {
            problem = whyNotOpened(parent, name, reached, errno);
            return -1;
        }
        folder = std::move(next);
        parent = folder.get();
    }
    lastFolderPath_ = relative;
    lastFolder_ = std::move(folder);
    return lastFolder_.get();
}

bool OutputFolder::writtenInThisRun(int folder, const struct stat& status, const fs::path& relative,
                                    std::string& problem)
{
    if (writtenFiles_.contains({status.st_dev, status.st_ino})) {
        problem = kTakenByThisRun;
        return true;
    }
    if (!writtenCaselessPaths_.contains(caselessForm(relative.string())))
        return false;
    // Another spelling of a path written in this run, and another inode: one
    // file all the same where the disk takes names without case and gives
    // each spelling an inode of its own.
    auto inodePerFile = inodePerFile_.find(status.st_dev);
    if (inodePerFile == inodePerFile_.end()) {
        std::string why;
        const std::optional<bool> answer = probeInodePerFile(folder, why);
        if (!answer) {
            problem = "cannot tell whether the output's disk gives its name to another file written in this run: "
                + why;
            return true;
        }
        inodePerFile = inodePerFile_.emplace(status.st_dev, *answer).first;
    }
    if (inodePerFile->second)
        return false;
    problem = kTakenByThisRun;
    return true;
}

void OutputFolder::rememberWritten(const struct stat& status, const fs::path& relative)
{
    writtenFiles_.emplace(status.st_dev, status.st_ino);
    writtenCaselessPaths_.insert(caselessForm(relative.string()));
}

FileDescriptor OutputFolder::openFile(const fs::path& relative, int flags, std::string& problem)
{
    const int folder = openFolder(relative.parent_path(), problem);
    if (folder < 0)
        return FileDescriptor();
    const std::string name = relative.filename().string();
    const fs::path path = path_ / relative;
    if (!isPlainName(name)) {
        problem = "it does not stay inside " + path_.string();
        return FileDescriptor();
    }
    const bool writtenWhole = (flags & O_TRUNC) != 0;
    // Never waits: a named pipe in the way would block the run. Truncated only
    // once it is known to be the output's own file, and not one of this run.
    const int openFlags = (flags & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    // A file made now is new to the run; one the disk already has under that
    // name may be one this run wrote under another spelling.
    FileDescriptor file;
    if (writtenWhole && (flags & O_CREAT) != 0)
        file = FileDescriptor(::openat(folder, name.c_str(), openFlags | O_EXCL, 0644));
    const bool made = file.isOpen();
    if (!made)
        file = FileDescriptor(::openat(folder, name.c_str(), openFlags, 0644));
    struct stat status {};
    if (!file.isOpen() || ::fstat(file.get(), &status) != 0) {
        problem = whyNotOpened(folder, name, path, errno);
        return FileDescriptor();
    }
    if (!S_ISREG(status.st_mode)) {
        problem = "it is not a regular file";
        return FileDescriptor();
    }
    // A hard link planted in the output shares its file with a name outside it.
    if (status.st_nlink != 1) {
        problem = path.string() + " has other hard links";
        return FileDescriptor();
    }
    if (!writtenWhole)
        return file;
    if (!made) {
        if (writtenInThisRun(folder, status, relative, problem))
            return FileDescriptor();
        if (::ftruncate(file.get(), 0) != 0) {
            problem = std::strerror(errno);
            return FileDescriptor();
        }
    }
    rememberWritten(status, relative);
    return file;
}

void OutputFolder::removeFile(const fs::path& relative)
{
    std::string ignored;
    const int folder = openFolder(relative.parent_path(), ignored);
    if (folder >= 0)
        ::unlinkat(folder, relative.filename().c_str(), 0);
}

} // namespace quarn::hostsweep
