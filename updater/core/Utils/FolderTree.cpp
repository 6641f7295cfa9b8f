#include "updater/core/Utils/FolderTree.h"

#include "core/Utils/RunFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

// Each copy below sets `made` once it has made the entry `toName` in `to`,
// so that a caller knows what of a failed copy is its own.
void copyFile(const FileDescriptor& from, const std::string& name, const FileDescriptor& to, const std::string& toName,
    mode_t mode, std::vector<char>& buffer, const fs::path& shownFrom, const fs::path& shownTo, bool& made)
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
    FileDescriptor target = openAt(to, toName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, shownTo, mode & 07777);
    made = true;
    while (const std::size_t count = source.readSome(buffer.data(), buffer.size(), shownFrom))
        target.writeAll(std::string_view(buffer.data(), count), shownTo);
    setPermissionsWhereKept(target, mode, shownTo);
    target.sync(shownTo);
    target.close(shownTo);
}

// The text of a link whose status gave `size`.
std::string readLink(const FileDescriptor& folder, const std::string& name, std::size_t size, const fs::path& shown)
{
    std::string target(size + 1, '\0');
    const ssize_t length = ::readlinkat(folder.get(), name.c_str(), target.data(), target.size());
    if (length < 0)
        fail("Failed to read", shown, errno);
    if (static_cast<std::size_t>(length) > size)
        fail("Failed to read", shown, EAGAIN); // changed while read
    target.resize(static_cast<std::size_t>(length));
    return target;
}

void copyLink(const FileDescriptor& from, const std::string& name, const FileDescriptor& to, const std::string& toName,
    std::size_t size, const fs::path& shownFrom, const fs::path& shownTo, bool& made)
{
    const std::string target = readLink(from, name, size, shownFrom);
    if (::symlinkat(target.c_str(), to.get(), toName.c_str()) != 0)
        fail("Failed to copy", shownTo, errno);
    made = true;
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
    const std::string& toName, mode_t mode, const fs::path& shownFrom, const fs::path& shownTo, bool& made)
{
    FolderCopy copy;
    copy.source = openAt(from, name, folderFlags, shownFrom);
    makeFolderAt(to, toName, mode | S_IRWXU, shownTo);
    made = true;
    copy.target = openAt(to, toName, folderFlags, shownTo);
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

void copyTree(const FileDescriptor& from, const std::string& name, const FileDescriptor& to, const std::string& toName,
    const fs::path& shownFrom, const fs::path& shownTo, bool& made)
{
    std::vector<char> buffer(bufferSize);
    bool madeBelow = false; // what is made in a folder made here goes with it
    const struct stat status = statAt(from, name, shownFrom);
    if (S_ISREG(status.st_mode))
        copyFile(from, name, to, toName, status.st_mode, buffer, shownFrom, shownTo, made);
    else if (S_ISLNK(status.st_mode))
        copyLink(from, name, to, toName, static_cast<std::size_t>(status.st_size), shownFrom, shownTo, made);
    else if (!S_ISDIR(status.st_mode))
        fail("Failed to copy", shownFrom, EINVAL);
    else {
        // A stack of open folders, not recursion: a folder nested deep copies
        // as any other.
        std::vector<FolderCopy> folders;
        folders.push_back(startFolderCopy(from, name, to, toName, status.st_mode, shownFrom, shownTo, made));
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
                copyFile(folder.source, entryName, folder.target, entryName, entryStatus.st_mode, buffer, entryFrom,
                    entryTo, madeBelow);
            else if (S_ISLNK(entryStatus.st_mode))
                copyLink(folder.source, entryName, folder.target, entryName,
                    static_cast<std::size_t>(entryStatus.st_size), entryFrom, entryTo, madeBelow);
            else if (S_ISDIR(entryStatus.st_mode))
                folders.push_back(startFolderCopy(folder.source, entryName, folder.target, entryName,
                    entryStatus.st_mode, entryFrom, entryTo, madeBelow));
            else
                fail("Failed to copy", entryFrom, EINVAL);
        }
    }
    to.sync(shownTo.parent_path());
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

std::string linkTarget(const FileDescriptor& folder, const std::string& name, const fs::path& shown)
{
    const struct stat status = statAt(folder, name, shown);
    if (!S_ISLNK(status.st_mode))
        fail("Failed to read", shown, EINVAL);
    return readLink(folder, name, static_cast<std::size_t>(status.st_size), shown);
}

void copyEntry(const FileDescriptor& from, const std::string& name, const FileDescriptor& to, const std::string& toName,
    const fs::path& shownFrom, const fs::path& shownTo)
{
    bool made = false;
    copyTree(from, name, to, toName, shownFrom, shownTo, made);
}

void copyEntryIntoPlace(const FileDescriptor& from, const std::string& name, const FileDescriptor& to,
    const std::string& toName, const fs::path& shownFrom, const fs::path& shownTo)
{
    // A name nothing has: what a copy stopped midway left there stays its own.
    std::string partial = "." + toName + ".partial";
    bool isFolder = false;
    for (int suffix = 2; entryExists(to, partial, isFolder); ++suffix)
        partial = "." + toName + ".partial-" + std::to_string(suffix);
    const fs::path shownPartial = shownTo.parent_path() / partial;
    bool made = false;
    try {
        copyTree(from, name, to, partial, shownFrom, shownPartial, made);
        if (entryExists(to, toName, isFolder))
            fail("Failed to copy", shownTo, EEXIST);
        if (::renameat(to.get(), partial.c_str(), to.get(), toName.c_str()) != 0)
            fail("Failed to copy", shownTo, errno);
    } catch (const std::exception&) {
        if (made)
            try {
                removeEntry(to, partial, shownPartial);
            } catch (const fs::filesystem_error&) {
                // Left under its temporary name; nothing is at `toName`.
            }
        throw;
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
