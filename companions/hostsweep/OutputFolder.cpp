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
    if ((flags & O_TRUNC) != 0 && ::ftruncate(file.get(), 0) != 0) {
        problem = std::strerror(errno);
        return FileDescriptor();
    }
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
