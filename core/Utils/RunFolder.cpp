#include "core/Utils/RunFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace quarn {
namespace fs = std::filesystem;
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

[[noreturn]] void throwFolderError(const char* what, const fs::path& path, int code)
{
    throw fs::filesystem_error(what, path, std::error_code(code, std::generic_category()));
}

std::string randomSuffix()
{
    constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::array<unsigned char, 6> bytes{};
    if (::getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        throw std::system_error(errno, std::generic_category(), "No random bytes for a folder name");
    std::string suffix;
    for (const unsigned char byte : bytes)
        suffix += letters[byte % letters.size()];
    return suffix;
}

// Whether `name` in `parent` is still the open folder: a later run may have
// removed it between its making and its locking.
bool stillNamed(const FileDescriptor& parent, const std::string& name, const FileDescriptor& folder)
{
    struct stat named {};
    struct stat opened {};
    return ::fstatat(parent.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0
        && ::fstat(folder.get(), &opened) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

// The names in the folder at `relative` below `base` ("" for `base` itself).
std::vector<std::string> entriesOf(int base, const std::string& relative, const fs::path& shown)
{
    const int descriptor = ::openat(base, relative.empty() ? "." : relative.c_str(), kFolderFlags);
    if (descriptor < 0)
        throwFolderError("Cannot list", shown / relative, errno);
    DIR* const folder = ::fdopendir(descriptor);
    if (folder == nullptr) {
        const int failure = errno;
        ::close(descriptor);
        throwFolderError("Cannot list", shown / relative, failure);
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(folder))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    ::closedir(folder);
    return names;
}

// Removes the entry at `relative` below `base`, a file or a folder with what
// it holds, a folder at a time with one descriptor open: a path from `base`
// reaches each, so the depth costs no descriptors.
void removeEntry(int base, const std::string& relative, const fs::path& shown)
{
    if (::unlinkat(base, relative.c_str(), 0) == 0 || errno == ENOENT)
        return;
    if (errno != EISDIR)
        throwFolderError("Cannot remove", shown / relative, errno);
    for (const std::string& name : entriesOf(base, relative, shown))
        removeEntry(base, relative + "/" + name, shown);
    if (::unlinkat(base, relative.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
        throwFolderError("Cannot remove", shown / relative, errno);
}

// Removes everything in the open folder.
void removeContents(const FileDescriptor& folder, const fs::path& shown)
{
    for (const std::string& name : entriesOf(folder.get(), "", shown))
        removeEntry(folder.get(), name, shown);
}

} // namespace

RunFolder::RunFolder(const FileDescriptor& parent, const fs::path& parentPath, std::string_view prefix)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = std::string(prefix) + randomSuffix();
        if (::mkdirat(parent.get(), name.c_str(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            throwFolderError("Cannot create a folder", parentPath / name, errno);
        }
        FileDescriptor folder(::openat(parent.get(), name.c_str(), kFolderFlags));
        // Gone, or locked by a later run that takes it for a leftover and
        // removes it: another name is tried.
        if (!folder.isOpen()) {
            if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR)
                continue;
            throwFolderError("Cannot open a folder", parentPath / name, errno);
        }
        if (::flock(folder.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK)
                continue;
            throwFolderError("Cannot lock a folder", parentPath / name, errno);
        }
        if (!stillNamed(parent, name, folder))
            continue;
        try {
            parent_ = parent.duplicate(parentPath);
        } catch (...) {
            ::unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR);
            throw;
        }
        name_ = std::move(name);
        folder_ = std::move(folder);
        path_ = parentPath / name_;
        return;
    }
    throwFolderError("Cannot create a folder", parentPath / (std::string(prefix) + "XXXXXX"), EEXIST);
}

void RunFolder::remove()
{
    removeContents(folder_, path_);
    if (::unlinkat(parent_.get(), name_.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
        throwFolderError("Cannot remove", path_, errno);
}

std::vector<std::string> folderEntries(const FileDescriptor& folder, const fs::path& shown)
{
    return entriesOf(folder.get(), "", shown);
}

void removeFolderEntry(const FileDescriptor& folder, const std::string& name, const fs::path& shown)
{
    removeEntry(folder.get(), name, shown);
}

std::string Leftover::description() const
{
    if (failure)
        return "cannot remove " + path.string() + ", left by a run that was stopped: " + failure.message();
    return "removed " + path.string() + ", left by a run that was stopped";
}

std::vector<Leftover> removeLeftoverRunFolders(const FileDescriptor& parent, const fs::path& parentPath,
                                               std::string_view prefix)
{
    std::vector<Leftover> leftovers;
    for (const std::string& name : folderEntries(parent, parentPath)) {
        if (!name.starts_with(prefix))
            continue;
        const FileDescriptor folder(::openat(parent.get(), name.c_str(), kFolderFlags));
        if (!folder.isOpen() || ::flock(folder.get(), LOCK_EX | LOCK_NB) != 0 || !stillNamed(parent, name, folder))
            continue;
        Leftover leftover{parentPath / name, {}};
        try {
            removeContents(folder, leftover.path);
            if (::unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR) != 0)
                leftover.failure = std::error_code(errno, std::generic_category());
        } catch (const fs::filesystem_error& error) {
            leftover.failure = error.code();
        }
        leftovers.push_back(std::move(leftover));
    }
    return leftovers;
}

} // namespace quarn
