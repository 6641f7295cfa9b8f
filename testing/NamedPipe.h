#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <system_error>

namespace quarn::testing {

// Makes a named pipe (FIFO) at `path`, as hostile evidence may hold one under any name.
inline void makeNamedPipe(const std::filesystem::path& path)
{
    if (::mkfifo(path.c_str(), 0600) != 0)
        throw std::system_error(errno, std::system_category(), "mkfifo " + path.string());
}

// Waits up to `limit` for a call that may be stuck reading the pipe at `path`.
// When it is not ready by then, the pipe's write end is opened and closed until
// the call returns, so a reader blocked on the pipe sees its end and a hung
// call fails its test instead of hanging the suite. True when it was ready in time.
template <typename Result>
bool readyWithin(std::future<Result>& call, const std::filesystem::path& path, std::chrono::seconds limit)
{
    if (call.wait_for(limit) == std::future_status::ready)
        return true;
    while (call.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0)
            ::close(writer);
    }
    return false;
}

} // namespace quarn::testing
