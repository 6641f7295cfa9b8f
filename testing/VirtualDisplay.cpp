#include "testing/VirtualDisplay.h"

#include "platform/ChildProcess.h"
#include "testing/Guardian.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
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

// A line that `descriptor` delivers, without its end, however long that
// takes; none when it closes first, as it does when the writer ends.
std::optional<std::string> readLine(int descriptor)
{
    std::string line;
    for (;;) {
        char c = 0;
        const auto read = ::read(descriptor, &c, 1);
        if (read < 0 && errno == EINTR)
            continue;
        if (read != 1)
            return std::nullopt;
        if (c == '\n')
            return line;
        line += c;
    }
}

// Why a helper that ended with `status` did so before `what`.
std::runtime_error endedBefore(const std::string& program, const std::string& what, int status)
{
    return std::runtime_error(program + " ended before " + what + ", with exit status " + std::to_string(status)
                              + (status == 127 ? " (no " + program + " on PATH)" : ""));
}

// Ends a helper that endingWithThisProgram started, and reaps it.
void endHelper(pid_t helper)
{
    ::kill(helper, SIGTERM);
    ChildProcess::wait(helper);
}

// What the window manager's start-up command writes once it manages the screen.
constexpr char managing[] = "quarn-managing";

} // namespace

VirtualDisplay::VirtualDisplay(const DisplaySetup& setup)
{
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("cannot make a pipe for Xvfb: ") + std::strerror(errno));
    ChildProcess::Launch launch;
    // The display goes with the test program, even when it is killed.
    launch.argv = endingWithThisProgram(
        {"Xvfb", "-displayfd", std::to_string(pipe[1]), "-screen", "0",
         std::to_string(setup.width) + "x" + std::to_string(setup.height) + "x24", "-nolisten", "tcp"});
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
    const auto number = readLine(pipe[0]);
    ::close(pipe[0]);
    if (!number)
        throw endedBefore("Xvfb", "it named a display", ChildProcess::wait(server_));
    name_ = ":" + *number;
    if (setup.windowManager) {
        try {
            startWindowManager();
        } catch (const std::runtime_error&) {
            endHelper(server_);
            throw;
        }
    }
    previousDisplay_ = environmentValue("DISPLAY");
    previousPlatform_ = environmentValue("QT_QPA_PLATFORM");
    ::setenv("DISPLAY", name_.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
}

// Openbox on the display, waited for as the server is: its one word that it
// manages the screen is the start-up command it runs once it does, which
// writes to the standard output it inherits. Its log goes with the temporary
// folder, out of the home folder.
void VirtualDisplay::startWindowManager()
{
    ChildProcess::Launch launch;
    launch.argv = endingWithThisProgram({"openbox", "--sm-disable", "--startup", std::string("/bin/echo ") + managing});
    launch.standardOutput = ChildProcess::Output::pipe;
    launch.standardError = ChildProcess::Output::discard;
    launch.environment = {{"DISPLAY", name_},
                          {"XDG_CACHE_HOME", (std::filesystem::temp_directory_path() / "window-manager").string()}};
    const auto started = ChildProcess::start(launch);
    if (!started)
        throw std::runtime_error(std::string("cannot start openbox: ") + std::strerror(errno));
    windowManager_ = started->pid;
    windowManagerOutput_ = started->outputDescriptor;
    // What it says before, a missing menu among it, is passed over.
    for (;;) {
        const auto line = readLine(windowManagerOutput_);
        if (!line) {
            ::close(windowManagerOutput_);
            throw endedBefore("openbox", "it managed the screen", ChildProcess::wait(windowManager_));
        }
        if (*line == managing)
            return;
    }
}

VirtualDisplay::~VirtualDisplay()
{
    restoreEnvironment("DISPLAY", previousDisplay_);
    restoreEnvironment("QT_QPA_PLATFORM", previousPlatform_);
    // The window manager goes before its display.
    if (windowManager_ > 0) {
        endHelper(windowManager_);
        ::close(windowManagerOutput_);
    }
    endHelper(server_);
}

} // namespace quarn::testing
