#include "companions/hostsweep/OutputFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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
    if (error == EEXIST)
        return kTakenByThisRun;
    return std::strerror(error);
}

bool isPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

} // namespace

OutputFolder::OutputFolder(const fs::path& path) : path_(path)
{
    fs::create_directories(path_);
    root_ = FileDescriptor(::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root_.isOpen())
        throw std::system_error(errno, std::generic_category(), "cannot open " + path_.string());
}

OutputFolder::Folder OutputFolder::openFolder(const fs::path& relative, std::string& problem)
{
    if (relative.empty())
        return {root_.get(), false};
    if (lastFolder_.isOpen() && relative == lastFolderPath_)
        return {lastFolder_.get(), lastFolderMadeByRun_};

    FileDescriptor folder;
    int parent = root_.get();
    bool madeByRun = false;
    fs::path reached = path_;
    fs::path reachedRelative;
    for (const fs::path& part : relative) {
        const std::string name = part.string();
        reached /= part;
        reachedRelative /= part;
        if (!isPlainName(name)) {
            problem = "it does not stay inside " + path_.string();
            return {-1, false};
        }
        FileDescriptor next(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // mkdirat never follows a link either; EEXIST is another writer's folder.
        if (!next.isOpen() && errno == ENOENT) {
            const bool made = ::mkdirat(parent, name.c_str(), 0777) == 0;
            if (made || errno == EEXIST)
                next = FileDescriptor(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (made)
                madeFolders_.insert(reachedRelative);
        }
        // Everything below a folder this run made is this run's too.
        madeByRun = madeByRun || madeFolders_.contains(reachedRelative);
        if (!next.isOpen()) {
            problem = whyNotOpened(parent, name, reached, errno);
            return {-1, false};
        }
        folder = std::move(next);
        parent = folder.get();
    }
    lastFolderPath_ = relative;
    lastFolder_ = std::move(folder);
    lastFolderMadeByRun_ = madeByRun;
    return {lastFolder_.get(), lastFolderMadeByRun_};
}

FileDescriptor OutputFolder::openFile(const fs::path& relative, int flags, std::string& problem)
{
    const auto [folder, madeByRun] = openFolder(relative.parent_path(), problem);
    if (folder < 0)
        return FileDescriptor();
    const std::string name = relative.filename().string();
    const fs::path path = path_ / relative;
    if (!isPlainName(name)) {
        problem = "it does not stay inside " + path_.string();
        return FileDescriptor();
    }
    const bool writtenWhole = (flags & O_TRUNC) != 0;
    // Whatever a folder this run made holds, this run wrote: a name there
    // that opens a file is another name for one of them.
    if (writtenWhole && madeByRun)
        flags |= O_EXCL;
    // Never waits: a named pipe in the way would block the run. Truncated only
    // once it is known to be the output's own file.
    FileDescriptor file(::openat(folder, name.c_str(), (flags & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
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
    if (writtenWhole && ::ftruncate(file.get(), 0) != 0) {
        problem = std::strerror(errno);
        return FileDescriptor();
    }
    return file;
}

void OutputFolder::removeFile(const fs::path& relative)
{
    std::string ignored;
    const int folder = openFolder(relative.parent_path(), ignored).descriptor;
    if (folder >= 0)
        ::unlinkat(folder, relative.filename().c_str(), 0);
}

} // namespace quarn::hostsweep
