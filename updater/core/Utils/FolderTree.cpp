#include "updater/core/Utils/FolderTree.h"

#include "core/Utils/RunFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

namespace quarn::updater::FolderTree {
namespace {

namespace fs = std::filesystem;

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr std::size_t bufferSize = 1 << 20;

[[noreturn]] void fail(const char* what, const fs::path& path, int code)
{
    throw fs::filesystem_error(what, path, std::error_code(code, std::generic_category()));
}

FileDescriptor openAt(const FileDescriptor& folder, const std::string& name, int flags, const fs::path& shown,
    mode_t mode = 0)
{
    FileDescriptor opened(::openat(folder.get(), name.c_str(), flags | O_CLOEXEC, mode));
    if (!opened.isOpen())
        fail("Failed to open", shown, errno);
    return opened;
}

struct stat statAt(const FileDescriptor& folder, const std::string& name, const fs::path& shown)
{
    struct stat status {};
    if (::fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        fail("Failed to read", shown, errno);
    return status;
}

void makeFolderAt(const FileDescriptor& folder, const std::string& name, mode_t mode, const fs::path& shown)
{
    if (::mkdirat(folder.get(), name.c_str(), mode) != 0)
        fail("Failed to create the folder", shown, errno);
}

void copyFile(const FileDescriptor& from, const std::string& name, const FileDescriptor& to, mode_t mode,
    std::vector<char>& buffer, const fs::path& shownFrom, const fs::path& shownTo)
{
    // O_NONBLOCK: what was a file when looked at may be a pipe by now. A
    // regular file that another program holds a lease on refuses such an
    // opening for the while, and is opened again waiting for it.
    FileDescriptor source(::openat(from.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!source.isOpen() && errno == EWOULDBLOCK)
        source = openAt(from, name, O_RDONLY | O_NOFOLLOW, shownFrom);
    if (!source.isOpen())
        fail("Failed to open", shownFrom, errno);
    struct stat status {};
    if (::fstat(source.get(), &status) != 0)
        fail("Failed to read", shownFrom, errno);
    if (!S_ISREG(status.st_mode))
        fail("Failed to copy", shownFrom, EINVAL);
    FileDescriptor target = openAt(to, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, shownTo, mode & 07777);
    while (const std::size_t count = source.readSome(buffer.data(), buffer.size(), shownFrom))
        target.writeAll(std::string_view(buffer.data(), count), shownTo);
    setPermissionsWhereKept(target, mode, shownTo);
    target.sync(shownTo);
    target.close(shownTo);
}

void copyLink(const FileDescriptor& from, const std::string& name, const FileDescriptor& to, std::size_t size,
    const fs::path& shownFrom, const fs::path& shownTo)
{
    std::string target(size + 1, '\0');
    const ssize_t length = ::readlinkat(from.get(), name.c_str(), target.data(), target.size());
    if (length < 0)
        fail("Failed to read", shownFrom, errno);
    if (static_cast<std::size_t>(length) > size)
        fail("Failed to read", shownFrom, EAGAIN); // changed while read
    target.resize(static_cast<std::size_t>(length));
    if (::symlinkat(target.c_str(), to.get(), name.c_str()) != 0)
        fail("Failed to copy", shownTo, errno);
}

// One folder being copied: its entries read in turn.
struct FolderCopy {
    FileDescriptor source;
    FileDescriptor target;
    std::unique_ptr<DIR, int (*)(DIR*)> entries{nullptr, ::closedir};
    fs::path shownFrom;
    fs::path shownTo;
};

FolderCopy startFolderCopy(const FileDescriptor& from, const std::string& name, const FileDescriptor& to,
    mode_t mode, const fs::path& shownFrom, const fs::path& shownTo)
{
    FolderCopy copy;
    copy.source = openAt(from, name, folderFlags, shownFrom);
    makeFolderAt(to, name, mode | S_IRWXU, shownTo);
    copy.target = openAt(to, name, folderFlags, shownTo);
    setPermissionsWhereKept(copy.target, mode, shownTo);
    FileDescriptor listing = copy.source.duplicate(shownFrom);
    copy.entries.reset(::fdopendir(listing.get()));
    if (!copy.entries)
        fail("Failed to read", shownFrom, errno);
    listing.release();
    copy.shownFrom = shownFrom;
    copy.shownTo = shownTo;
    return copy;
}

} // namespace

FileDescriptor openFolder(const FileDescriptor& base, const fs::path& relative, bool create, const fs::path& shown)
{
    FileDescriptor folder = base.duplicate(shown);
    fs::path reached = shown;
    for (const fs::path& component : relative) {
        const std::string name = component.string();
        if (name.empty() || name == ".")
            continue;
        reached /= component;
        if (name == "..")
            fail("Failed to open", reached, EINVAL);
        if (create) {
            if (::mkdirat(folder.get(), name.c_str(), 0755) == 0)
                folder.sync(reached.parent_path());
            else if (errno != EEXIST)
                fail("Failed to create the folder", reached, errno);
        }
        folder = openAt(folder, name, folderFlags, reached);
    }
    return folder;
}

bool entryExists(const FileDescriptor& folder, const std::string& name, bool& isFolder)
{
    struct stat status {};
    if (::fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    isFolder = S_ISDIR(status.st_mode);
    return true;
}

void copyEntry(const FileDescriptor& from, const std::string& name, const FileDescriptor& to, const fs::path& shownFrom,
    const fs::path& shownTo)
{
    std::vector<char> buffer(bufferSize);
    const struct stat status = statAt(from, name, shownFrom);
    if (S_ISREG(status.st_mode))
        copyFile(from, name, to, status.st_mode, buffer, shownFrom, shownTo);
    else if (S_ISLNK(status.st_mode))
        copyLink(from, name, to, static_cast<std::size_t>(status.st_size), shownFrom, shownTo);
    else if (!S_ISDIR(status.st_mode))
        fail("Failed to copy", shownFrom, EINVAL);
    else {
        // A stack of open folders, not recursion: a folder nested deep copies
        // as any other.
        std::vector<FolderCopy> folders;
        folders.push_back(startFolderCopy(from, name, to, status.st_mode, shownFrom, shownTo));
        while (!folders.empty()) {
            FolderCopy& folder = folders.back();
            errno = 0;
            const dirent* entry = ::readdir(folder.entries.get());
            if (!entry) {
                if (errno != 0)
                    fail("Failed to read", folder.shownFrom, errno);
                folder.target.sync(folder.shownTo);
                folders.pop_back();
                continue;
            }
            const std::string entryName = entry->d_name;
            if (entryName == "." || entryName == "..")
                continue;
            const fs::path entryFrom = folder.shownFrom / entryName;
            const fs::path entryTo = folder.shownTo / entryName;
            const struct stat entryStatus = statAt(folder.source, entryName, entryFrom);
            if (S_ISREG(entryStatus.st_mode))
                copyFile(folder.source, entryName, folder.target, entryStatus.st_mode, buffer, entryFrom, entryTo);
            else if (S_ISLNK(entryStatus.st_mode))
                copyLink(folder.source, entryName, folder.target, static_cast<std::size_t>(entryStatus.st_size),
                    entryFrom, entryTo);
            else if (S_ISDIR(entryStatus.st_mode))
                folders.push_back(startFolderCopy(folder.source, entryName, folder.target, entryStatus.st_mode,
                    entryFrom, entryTo));
            else
                fail("Failed to copy", entryFrom, EINVAL);
        }
    }
    to.sync(shownTo.parent_path());
}

void removeEntry(const FileDescriptor& folder, const std::string& name, const fs::path& shown)
{
    bool isFolder = false;
    if (!entryExists(folder, name, isFolder))
        return;
    removeFolderEntry(folder, name, shown.parent_path());
    folder.sync(shown.parent_path());
}

} // namespace quarn::updater::FolderTree
