#include "testing/VirtualDisplay.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quarn::testing {
namespace {

// Reads the display number that Xvfb writes once it accepts connections.
std::optional<std::string> environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void restoreEnvironment(const char* name, const std::optional<std::string>& value)
{
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}

std::string readDisplayNumber(int fd)
{
    std::string number;
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 20000) <= 0)
            throw std::runtime_error("Xvfb did not start within 20 seconds");
        char c = 0;
        if (::read(fd, &c, 1) != 1)
            throw std::runtime_error("Xvfb ended before it named its display");
        if (c == '\n')
            return number;
        number += c;
    }
}

} // namespace

VirtualDisplay::VirtualDisplay()
{
    int pipe[2];
    if (::pipe(pipe) != 0)
        throw std::runtime_error("cannot make a pipe for Xvfb");
    const std::string fdText = std::to_string(pipe[1]);
    server_ = ::fork();
    if (server_ < 0)
        throw std::runtime_error("cannot start Xvfb");
    if (server_ == 0) {
        // The display goes with the process that asked for it, even when that one crashes.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::close(pipe[0]);
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDOUT_FILENO);
        ::dup2(quiet, STDERR_FILENO);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fdText.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipe[1]);
    try {
        name_ = ":" + readDisplayNumber(pipe[0]);
    } catch (...) {
        ::close(pipe[0]);
        ::kill(server_, SIGTERM);
        ::waitpid(server_, nullptr, 0);
        throw;
    }
    ::close(pipe[0]);
    previousDisplay_ = environmentValue("DISPLAY");
    previousPlatform_ = environmentValue("QT_QPA_PLATFORM");
    ::setenv("DISPLAY", name_.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
}

VirtualDisplay::~VirtualDisplay()
{
    restoreEnvironment("DISPLAY", previousDisplay_);
    restoreEnvironment("QT_QPA_PLATFORM", previousPlatform_);
    ::kill(server_, SIGTERM);
    ::waitpid(server_, nullptr, 0);
}

} // namespace quarn::testing
