#include "updater/core/Utils/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace quarn::updater {
namespace {

constexpr mode_t lockFileMode = 0644;

std::string becauseOf(const char* what, int error)
{
    return std::string(what) + ": " + std::strerror(error);
}

// What stands at the lock's path when it is not a regular file.
std::string notARegularFile(mode_t mode)
{
    const char* kind = S_ISFIFO(mode) ? "a named pipe"
        : S_ISDIR(mode)               ? "a folder"
        : S_ISSOCK(mode)              ? "a socket"
        : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                                      : "something else";
    return std::string("it is ") + kind + ", not a regular file";
}

// Opens the file as it is: a link is refused (O_NOFOLLOW), and a named pipe or
// a device opens at once (O_NONBLOCK) instead of waiting for a writer.
int openExisting(const std::filesystem::path& file)
{
    int descriptor = -1;
    while ((descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)) < 0 && errno == EINTR) {
    }
    return descriptor;
}

} // namespace

InstanceLockError::InstanceLockError(std::filesystem::path file, std::string reason)
    : std::runtime_error("The updater's lock " + file.string() + " cannot be used: " + reason),
      file_(std::move(file)),
      reason_(std::move(reason))
{
}

std::optional<InstanceLock> InstanceLock::tryTake(const std::filesystem::path& file)
{
    const auto failure = [&file](std::string reason) { return InstanceLockError(file, std::move(reason)); };
    // Read-only, and made only when missing: in a shared folder with the sticky
    // bit, another user's file opens so, but not with O_CREAT. O_EXCL makes
    // nothing through a link; a file made by another start in between is opened.
    FileDescriptor lockFile(openExisting(file));
    bool made = false;
    while (!lockFile.isOpen()) {
        if (errno == ELOOP)
            throw failure("it is a symbolic link, which the updater does not follow");
        if (errno != ENOENT)
            throw failure(becauseOf("it cannot be opened", errno));
        lockFile = FileDescriptor(::open(file.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, lockFileMode));
        made = lockFile.isOpen();
        if (!made && errno != EEXIST)
            throw failure(becauseOf("it cannot be made", errno));
        if (!made)
            lockFile = FileDescriptor(openExisting(file));
    }
    struct stat status {};
    if (::fstat(lockFile.get(), &status) != 0)
        throw failure(becauseOf("it cannot be read", errno));
    if (!S_ISREG(status.st_mode))
        throw failure(notARegularFile(status.st_mode));
    // Every account of the Mac must be able to open it for its own start; the
    // umask may have narrowed the mode it was made with.
    if (made && ::fchmod(lockFile.get(), lockFileMode) != 0)
        throw failure(becauseOf("its permissions cannot be set", errno));

    int result = 0;
    while ((result = ::flock(lockFile.get(), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (result == 0)
        return InstanceLock(std::move(lockFile));
    if (errno == EWOULDBLOCK)
        return std::nullopt;
    throw failure(becauseOf("it cannot be locked", errno));
}

} // namespace quarn::updater
