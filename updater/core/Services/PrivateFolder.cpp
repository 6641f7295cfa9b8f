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

} // namespace

void createPrivateFolder(const std::filesystem::path& folder)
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
        // mkdir honours the umask, which may only narrow 0700 further; the
        // final chmod sets it exactly.
        if (::mkdir(partial.c_str(), privateMode) != 0 && errno != EEXIST)
            fail("cannot create folder", partial, errno);
    }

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

} // namespace quarn::updater
