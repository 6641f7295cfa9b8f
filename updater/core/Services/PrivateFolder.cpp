#include "updater/core/Services/PrivateFolder.h"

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

// The folder's path, every missing folder on it made with mode 0700 or
// narrower (mkdir honours the umask; callers set the mode exactly).
std::filesystem::path createMissingFolders(const std::filesystem::path& folder)
{
    std::filesystem::path target = folder.lexically_normal();
    // "cache/" names the folder itself; with the slash, lstat would follow a link.
    if (!target.has_filename())
        target = target.parent_path();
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

void createPrivateFolder(const std::filesystem::path& folder)
{
    const std::filesystem::path target = createMissingFolders(folder);

    struct stat status {};
    if (::lstat(target.c_str(), &status) != 0)
        fail("cannot read folder", target, errno);
    if (!S_ISDIR(status.st_mode))
        fail("not a folder", target, ENOTDIR);
    if (status.st_uid != ::geteuid())
        fail("folder belongs to another user", target, EPERM);
    if ((status.st_mode & 07777) != privateMode && ::chmod(target.c_str(), privateMode) != 0)
        fail("cannot restrict folder", target, errno);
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
