#include "testing/VirtualDisplay.h"

#include "platform/ChildProcess.h"
#include "testing/Guardian.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace quarn::testing {
namespace {

using platform::ChildProcess;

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

// The display number that Xvfb writes once it accepts connections, however
// long that takes; none when it closes the pipe first, as it does when it ends.
std::optional<std::string> readDisplayNumber(int descriptor)
{
    std::string number;
    for (;;) {
        char c = 0;
        const auto read = ::read(descriptor, &c, 1);
        if (read < 0 && errno == EINTR)
            continue;
        if (read != 1)
            return std::nullopt;
        if (c == '\n')
            return number;
        number += c;
    }
}

} // namespace

VirtualDisplay::VirtualDisplay()
{
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("cannot make a pipe for Xvfb: ") + std::strerror(errno));
    ChildProcess::Launch launch;
    // The display goes with the test program, even when it is killed.
    launch.argv = endingWithThisProgram(
        {"Xvfb", "-displayfd", std::to_string(pipe[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    launch.standardOutput = ChildProcess::Output::discard;
    launch.standardError = ChildProcess::Output::discard;
    launch.inheritedDescriptors = {pipe[1]};
    const auto started = ChildProcess::start(launch);
    const int startError = errno;
    ::close(pipe[1]);
    if (!started) {
        ::close(pipe[0]);
        throw std::runtime_error(std::string("cannot start Xvfb: ") + std::strerror(startError));
    }
    server_ = started->pid;
    // A loaded machine may take a minute or more to start the server: it is
    // waited for as long as it runs, within the test's own time limit.
    const auto number = readDisplayNumber(pipe[0]);
    ::close(pipe[0]);
    if (!number) {
        const int status = ChildProcess::wait(server_);
        throw std::runtime_error("Xvfb ended before it named a display, with exit status " + std::to_string(status)
                                 + (status == 127 ? " (no Xvfb on PATH)" : ""));
    }
    name_ = ":" + *number;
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
    ChildProcess::wait(server_);
}

} // namespace quarn::testing
