#include "core/Utils/RunFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace quarn {
namespace fs = std::filesystem;
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

constexpr std::string_view kNameLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kNameSuffixLength = 6;

// Read, write and search for the owner alone, and the sticky bit, the mark
// of a run folder of earlier versions: mkdir(2) gives a folder that bit only
// when asked to, so neither a folder that a user makes as usual nor one that
// a decrypted backup holds (made 0777 less the umask) has it. A disk without
// modes never shows it.
constexpr mode_t kRunFolderMode = S_ISVTX | S_IRWXU;

[[noreturn]] void throwFolderError(const char* what, const fs::path& path, int code)
{
    throw fs::filesystem_error(what, path, std::error_code(code, std::generic_category()));
}

std::string randomSuffix()
{
    std::array<unsigned char, kNameSuffixLength> bytes{};
    if (::getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        throw std::system_error(errno, std::generic_category(), "No random bytes for a folder name");
    std::string suffix;
    for (const unsigned char byte : bytes)
        suffix += kNameLetters[byte % kNameLetters.size()];
    return suffix;
}

// Whether `name` is one that RunFolder gives: the prefix and six of its letters.
bool hasRunFolderName(std::string_view name, std::string_view prefix)
{
    if (!name.starts_with(prefix) || name.size() != prefix.size() + kNameSuffixLength)
        return false;
    const std::string_view suffix = name.substr(prefix.size());
    return std::all_of(suffix.begin(), suffix.end(),
                       [](char letter) { return kNameLetters.find(letter) != std::string_view::npos; });
}

bool sameFile(const struct stat& one, const struct stat& other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// Whether `name` in `parent` is still the open folder: a later run may have
// removed it between its making and its locking.
bool stillNamed(const FileDescriptor& parent, const std::string& name, const FileDescriptor& folder)
{
    struct stat named {};
    struct stat opened {};
    return ::fstatat(parent.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0
        && ::fstat(folder.get(), &opened) == 0 && sameFile(named, opened);
}

// Whether the open folder, whose status is `status`, carries the mark of a
// run folder: the mark file, or the mode of earlier versions.
bool carriesMark(int folder, const struct stat& status)
{
    struct stat mark {};
    return (::fstatat(folder, RunFolder::markName, &mark, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(mark.st_mode))
        || (status.st_mode & 07777) == kRunFolderMode;
}

// Makes the mark in the open folder `folder`, named by `path` in errors.
void makeMark(int folder, const fs::path& path)
{
    FileDescriptor mark(::openat(folder, RunFolder::markName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!mark.isOpen())
        throwFolderError("Cannot create a folder", path, errno);
    mark.close(path);
}

// Removes everything in the open run folder, then its mark, and then the
// folder, the entry `name` of `parent`: a removal cut short leaves the folder
// marked, for the next run to finish.
void removeMarkedFolder(const FileDescriptor& parent, const std::string& name, const FileDescriptor& folder,
                        const fs::path& shown)
{
    for (const std::string& entry : folderEntries(folder, shown))
        if (entry != RunFolder::markName)
            removeFolderEntry(folder, entry, shown);
    if (::unlinkat(folder.get(), RunFolder::markName, 0) != 0 && errno != ENOENT)
        throwFolderError("Cannot remove", shown / RunFolder::markName, errno);
    if (::unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
        throwFolderError("Cannot remove", shown, errno);
}

} // namespace

bool RunFolder::takesMarkName(std::string_view name)
{
    while (!name.empty() && (name.back() == '.' || name.back() == ' '))
        name.remove_suffix(1);
    const auto lower = [](char letter) { return letter >= 'A' && letter <= 'Z' ? char(letter - 'A' + 'a') : letter; };
    const std::string_view mark = markName;
    return std::equal(name.begin(), name.end(), mark.begin(), mark.end(),
                      [&](char one, char other) { return lower(one) == lower(other); });
}

RunFolder::RunFolder(const FileDescriptor& parent, const fs::path& parentPath, std::string_view prefix)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = std::string(prefix) + randomSuffix();
        if (::mkdirat(parent.get(), name.c_str(), kRunFolderMode) != 0) {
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
        const fs::path path = parentPath / name;
        struct stat status {};
        try {
            // The umask may have taken bits of the mode.
            setPermissionsWhereKept(folder, kRunFolderMode, path);
            makeMark(folder.get(), path);
            if (::fstat(folder.get(), &status) != 0)
                throwFolderError("Cannot open a folder", path, errno);
            parent_ = parent.duplicate(parentPath);
        } catch (...) {
            ::unlinkat(folder.get(), markName, 0);
            ::unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR);
            throw;
        }
        prefix_ = std::string(prefix);
        name_ = std::move(name);
        folder_ = std::move(folder);
        path_ = path;
        owner_ = status.st_uid;
        return;
    }
    throwFolderError("Cannot create a folder", parentPath / (std::string(prefix) + "XXXXXX"), EEXIST);
}

std::vector<std::string> RunFolder::entries() const
{
    std::vector<std::string> names = folderEntries(folder_, path_);
    std::erase(names, markName);
    return names;
}

void RunFolder::remove()
{
    removeMarkedFolder(parent_, name_, folder_, path_);
}

void RunFolder::removeFilesAndFolder() const noexcept
{
    // A file made while the folder goes is removed in the next round; the
    // mark goes once nothing else is left, so a folder that stays keeps it.
    for (int round = 0; round < 100; ++round) {
        // A stream of its own: reading moves the offset of the descriptor read.
        const int listing = ::openat(folder_.get(), ".", kFolderFlags);
        if (listing < 0)
            return;
        int seen = 0;
        int removed = 0;
        alignas(dirent64) char entries[8192];
        for (ssize_t size = 0; (size = ::getdents64(listing, entries, sizeof entries)) > 0;) {
            for (ssize_t offset = 0; offset < size;) {
                const auto* entry = reinterpret_cast<const dirent64*>(entries + offset);
                offset += entry->d_reclen;
                if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0
                    || std::strcmp(entry->d_name, markName) == 0)
                    continue;
                ++seen;
                if (::unlinkat(folder_.get(), entry->d_name, 0) == 0)
                    ++removed;
            }
        }
        ::close(listing);
        if (seen == 0) {
            ::unlinkat(folder_.get(), markName, 0);
            if (::unlinkat(parent_.get(), name_.c_str(), AT_REMOVEDIR) == 0 || errno != ENOTEMPTY)
                return;
            // Another thread made a file after the listing: the folder keeps
            // its mark while it stays, and the next round takes the file.
            if (const int mark = ::openat(folder_.get(), markName, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600); mark >= 0)
                ::close(mark);
            continue;
        }
        if (removed == 0)
            return;
    }
}

std::string Leftover::description() const
{
    switch (outcome) {
    case Outcome::removed:
        return "removed " + path.string() + ", left by a run that was stopped";
    case Outcome::notRemoved:
        return "cannot remove " + path.string() + ", left by a run that was stopped: " + failure.message();
    case Outcome::notCertain:
        break;
    }
    return "left " + path.string() + " in place: it is not certainly a folder that a stopped run left";
}

std::vector<Leftover> RunFolder::removeLeftoversBeside() const
{
    const fs::path parentPath = path_.parent_path();
    std::vector<Leftover> leftovers;
    for (const std::string& name : folderEntries(parent_, parentPath)) {
        struct stat status {};
        // Anything but a folder of the name that the disk shows as this run's
        // is left alone unopened: another user's, where the disk keeps owners.
        if (name == name_ || !hasRunFolderName(name, prefix_)
            || ::fstatat(parent_.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(status.st_mode)
            || status.st_uid != owner_)
            continue;
        const FileDescriptor folder(::openat(parent_.get(), name.c_str(), kFolderFlags));
        struct stat opened {};
        if (!folder.isOpen() || ::fstat(folder.get(), &opened) != 0 || !sameFile(opened, status))
            continue; // changed since it was looked at: the next run looks again
        Leftover leftover{parentPath / name, Leftover::Outcome::removed, {}};
        if (!carriesMark(folder.get(), opened)) {
            leftover.outcome = Leftover::Outcome::notCertain;
            leftovers.push_back(std::move(leftover));
            continue;
        }
        // One a run still holds locked is in use.
        if (::flock(folder.get(), LOCK_EX | LOCK_NB) != 0 || !stillNamed(parent_, name, folder))
            continue;
        try {
            removeMarkedFolder(parent_, name, folder, leftover.path);
        } catch (const fs::filesystem_error& error) {
            leftover.outcome = Leftover::Outcome::notRemoved;
            leftover.failure = error.code();
        }
        leftovers.push_back(std::move(leftover));
    }
    return leftovers;
}

} // namespace quarn
