#include "updater/core/Services/PrivateFolder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace quarn::updater {
namespace {

[[noreturn]] void fail(const char* what, const std::filesystem::path& folder, int error)
{
    throw std::filesystem::filesystem_error(what, folder, std::error_code(error, std::generic_category()));
}

constexpr mode_t privateMode = S_IRWXU;

// The folder itself: "cache/" names it too, but with the slash an open or
// lstat would follow a link in its place.
std::filesystem::path folderItself(const std::filesystem::path& folder)
{
    std::filesystem::path target = folder.lexically_normal();
    return target.has_filename() ? target : target.parent_path();
}

// The folder's path, every missing folder on it made with mode 0700 or
// narrower (mkdir honours the umask; callers set the mode exactly).
std::filesystem::path createMissingFolders(const std::filesystem::path& folder)
{
    const std::filesystem::path target = folderItself(folder);
    std::filesystem::path partial;
    for (const auto& component : target) {
        if (component.empty())
            continue;
        partial /= component;
        if (::mkdir(partial.c_str(), privateMode) != 0 && errno != EEXIST)
            fail("cannot create folder", partial, errno);
    }
    return target;
}

// The account's short name, or its number where the Mac has no name for it.
std::string accountName(uid_t account)
{
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    if (::getpwuid_r(account, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return "user ID " + std::to_string(account);
}

const char* whatStandsThere(RefusedFolderError::Reason reason)
{
    switch (reason) {
    case RefusedFolderError::Reason::anotherAccountsFolder: return "is another account's folder";
    case RefusedFolderError::Reason::symbolicLink: return "is a symbolic link";
    case RefusedFolderError::Reason::notAFolder: return "is not a folder";
    }
    return "";
}

} // namespace

RefusedFolderError::RefusedFolderError(std::filesystem::path folder, Reason reason, uid_t owner)
    : RefusedFolderError(std::move(folder), reason, owner, accountName(owner))
{
}

RefusedFolderError::RefusedFolderError(std::filesystem::path folder, Reason reason, uid_t owner, std::string ownerName)
    : std::runtime_error(folder.string() + " " + whatStandsThere(reason) + ", owned by " + ownerName)
    , folder_(std::move(folder))
    , reason_(reason)
    , owner_(owner)
    , ownerName_(std::move(ownerName))
{
}

std::optional<FileDescriptor> openPrivateFolder(const std::filesystem::path& folder)
{
    const std::filesystem::path target = folderItself(folder);
    // Looked at before any right on it is needed: O_PATH opens a folder of any
    // mode and any owner, and with O_NOFOLLOW a link itself, without waiting on
    // a named pipe. What was looked at is what is narrowed and read.
    const FileDescriptor found(::open(target.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!found.isOpen()) {
        if (errno == ENOENT)
            return std::nullopt;
        fail("cannot open folder", target, errno);
    }
    struct stat status {};
    if (::fstat(found.get(), &status) != 0)
        fail("cannot read folder", target, errno);
    if (S_ISLNK(status.st_mode))
        throw RefusedFolderError(target, RefusedFolderError::Reason::symbolicLink, status.st_uid);
    if (!S_ISDIR(status.st_mode))
        throw RefusedFolderError(target, RefusedFolderError::Reason::notAFolder, status.st_uid);
    if (status.st_uid != ::geteuid())
        throw RefusedFolderError(target, RefusedFolderError::Reason::anotherAccountsFolder, status.st_uid);
    // fchmod refuses an O_PATH descriptor; its link in /proc leads to the same folder.
    const std::string byDescriptor = "/proc/self/fd/" + std::to_string(found.get());
    if ((status.st_mode & 07777) != privateMode && ::chmod(byDescriptor.c_str(), privateMode) != 0)
        fail("cannot restrict folder", target, errno);
    FileDescriptor opened(::openat(found.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!opened.isOpen())
        fail("cannot open folder", target, errno);
    return opened;
}

FileDescriptor createPrivateFolder(const std::filesystem::path& folder)
{
    const std::filesystem::path target = createMissingFolders(folder);
    if (auto opened = openPrivateFolder(target))
        return std::move(*opened);
    fail("cannot read folder", target, ENOENT); // removed as soon as it was made
}

std::filesystem::path createNewPrivateFolder(const std::filesystem::path& parent, const std::string& name)
{
    const std::filesystem::path folder = createMissingFolders(parent);
    for (unsigned number = 1;; ++number) {
        const std::filesystem::path candidate = folder / (number == 1 ? name : name + "-" + std::to_string(number));
        // mkdir makes nothing where anything, a link included, has the name.
        if (::mkdir(candidate.c_str(), privateMode) == 0) {
            if (::chmod(candidate.c_str(), privateMode) != 0)
                fail("cannot restrict folder", candidate, errno);
            return candidate;
        }
        if (errno != EEXIST)
            fail("cannot create folder", candidate, errno);
    }
}

} // namespace quarn::updater
