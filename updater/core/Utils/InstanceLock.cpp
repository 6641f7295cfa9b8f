#include "updater/core/Utils/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <system_error>

namespace quarn::updater {

std::optional<InstanceLock> InstanceLock::tryTake(const std::filesystem::path& file)
{
    const auto failure = [&file](const char* what) {
        return std::filesystem::filesystem_error(what, file, std::error_code(errno, std::generic_category()));
    };
    // Read-only, and made only when missing: in a shared folder with the sticky
    // bit, another user's file opens so, but not with O_CREAT.
    FileDescriptor lockFile(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!lockFile.isOpen()) {
        if (errno != ENOENT)
            throw failure("Failed to open the updater's lock");
        lockFile = openFile(file, O_RDONLY | O_CREAT, 0644, "Failed to open the updater's lock");
    }
    int result = 0;
    while ((result = ::flock(lockFile.get(), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (result == 0)
        return InstanceLock(std::move(lockFile));
    if (errno == EWOULDBLOCK)
        return std::nullopt;
    throw failure("Failed to lock the updater's lock");
}

} // namespace quarn::updater
