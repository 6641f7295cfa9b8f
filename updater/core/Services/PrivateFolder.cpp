#include "updater/core/Services/PrivateFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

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

} // namespace

std::optional<FileDescriptor> openPrivateFolder(const std::filesystem::path& folder)
{
    const std::filesystem::path target = folderItself(folder);
    // Without waiting: a named pipe in the folder's place is refused at once.
    FileDescriptor opened(::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!opened.isOpen()) {
        const int error = errno;
        if (error == ENOENT)
            return std::nullopt;
        struct stat status {};
        if ((error == ELOOP || error == ENOTDIR) && ::lstat(target.c_str(), &status) == 0)
            fail(S_ISLNK(status.st_mode) ? "folder is a symbolic link" : "not a folder", target, error);
        fail("cannot open folder", target, error);
    }
    // Checked and narrowed through the descriptor: what was opened is what is kept.
    struct stat status {};
    if (::fstat(opened.get(), &status) != 0)
        fail("cannot read folder", target, errno);
    if (status.st_uid != ::geteuid())
        fail("folder belongs to another user", target, EPERM);
    if ((status.st_mode & 07777) != privateMode && ::fchmod(opened.get(), privateMode) != 0)
        fail("cannot restrict folder", target, errno);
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
