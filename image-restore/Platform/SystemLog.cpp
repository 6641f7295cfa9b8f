/*
 * Builds a complete log line in memory, prefix first, and then hands it to standard error. Writing
 * goes straight to the descriptor, without stdio buffering, so a line is out once the call
 * returns.
 */
#include "image-restore/Platform/SystemLog.h"

#include <chrono>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace halvex {

namespace {

std::string logPrefix()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    // The part below one second, printed with three digits: 7 ms after the second reads ".007".
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    char prefix[256];
    std::snprintf(prefix, sizeof prefix, "%s.%03lld %s[%d:%ld] ", stamp, static_cast<long long>(millis),
                  program_invocation_short_name, static_cast<int>(::getpid()),
                  static_cast<long>(::syscall(SYS_gettid)));
    return prefix;
}

} // namespace

void systemLog(std::string_view message)
{
    std::string line = logPrefix();
    line.append(message);
    line.push_back('\n');
    const char* data = line.data();
    std::size_t left = line.size();
    // write() may take just part of the line; the loop then goes on with the rest.
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, data, left);
        if (written < 0) {
            // A signal came before anything was written, so the same bytes are tried again.
            if (errno == EINTR)
                continue;
            return; // nowhere else to report it
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

} // namespace halvex
