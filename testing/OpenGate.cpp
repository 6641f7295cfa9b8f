#include "testing/OpenGate.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <system_error>

namespace quarn::testing {

namespace {

[[noreturn]] void throwErrno(const std::string& what)
{
    throw std::system_error(errno, std::system_category(), what);
}

} // namespace

OpenGate::OpenGate(const std::filesystem::path& file)
    : descriptor_(::open(file.c_str(), O_RDONLY | O_CLOEXEC))
{
    if (descriptor_ < 0)
        throwErrno("open " + file.string());
    // The kernel tells the holder of an opening with a signal, SIGIO unless
    // set, which would end the test program; SIGURG is ignored unless handled.
    // The gate asks instead (holdsAnOpening).
    if (::fcntl(descriptor_, F_SETSIG, SIGURG) != 0 || ::fcntl(descriptor_, F_SETLEASE, F_WRLCK) != 0) {
        const int error = errno;
        ::close(descriptor_);
        errno = error;
        throwErrno("lease on " + file.string());
    }
}

OpenGate::~OpenGate() { release(); }

bool OpenGate::holdsAnOpening() const
{
    // While an opening waits, the lease reads as what the opener needs it to become.
    return descriptor_ >= 0 && ::fcntl(descriptor_, F_GETLEASE) != F_WRLCK;
}

void OpenGate::release()
{
    if (descriptor_ < 0)
        return;
    ::fcntl(descriptor_, F_SETLEASE, F_UNLCK);
    ::close(descriptor_);
    descriptor_ = -1;
}

} // namespace quarn::testing
