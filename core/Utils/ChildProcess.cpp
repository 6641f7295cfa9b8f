#include "core/Utils/ChildProcess.h"

#include "platform/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace quarn {
namespace {

[[noreturn]] void throwSystemError(int code, const std::string& what)
{
    throw std::system_error(code, std::generic_category(), what);
}

// Tells the pipe readers that the child has exited.
class ExitNotice {
public:
    ExitNotice() : descriptor_(::eventfd(0, EFD_CLOEXEC))
    {
        if (descriptor_ < 0)
            throwSystemError(errno, "Failed to create an event descriptor");
    }
    ~ExitNotice() { ::close(descriptor_); }
    ExitNotice(const ExitNotice&) = delete;
    ExitNotice& operator=(const ExitNotice&) = delete;

    int descriptor() const { return descriptor_; }
    void post()
    {
        const std::uint64_t one = 1;
        while (::write(descriptor_, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }

private:
    int descriptor_;
};

// Reads one pipe until end of file, or until the exit notice comes; after that
// it takes what is still waiting without blocking.
std::string readStream(int descriptor, int exitNotice, const ChildProcess::ChunkHandler& onChunk, bool keepOutput)
{
    std::string collected;
    std::array<char, 65536> buffer;
    const auto deliver = [&](ssize_t count) {
        const std::string_view chunk(buffer.data(), static_cast<std::size_t>(count));
        if (onChunk)
            onChunk(chunk);
        if (keepOutput)
            collected.append(chunk);
    };

    bool draining = false;
    while (true) {
        if (draining) {
            const ssize_t count = ::read(descriptor, buffer.data(), buffer.size());
            if (count > 0) {
                deliver(count);
                continue;
            }
            if (count < 0 && errno == EINTR)
                continue;
            return collected; // end of file, or nothing more waiting
        }

        std::array<pollfd, 2> watched{{{descriptor, POLLIN, 0}, {exitNotice, POLLIN, 0}}};
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return collected;
        }
        if (watched[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t count = ::read(descriptor, buffer.data(), buffer.size());
            if (count > 0) {
                deliver(count);
                continue;
            }
            if (count == 0 || errno != EINTR)
                return collected;
        }
        if (watched[1].revents != 0) {
            ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) | O_NONBLOCK);
            draining = true;
        }
    }
}

// True while any process of the group exists (a root one we may not signal included).
bool processGroupExists(pid_t group)
{
    return ::kill(-group, 0) == 0 || errno == EPERM;
}

} // namespace

ChildProcess::~ChildProcess()
{
    closeDescriptor(standardInput_);
    closeDescriptor(standardOutput_);
    closeDescriptor(standardError_);
    // A child that was started but never waited for is reaped here so that it
    // does not stay a zombie; this blocks only if the caller dropped a running one.
    if (pid_ > 0 && !reaped_) {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

void ChildProcess::closeDescriptor(int& descriptor)
{
    if (descriptor >= 0)
        ::close(std::exchange(descriptor, -1));
}

void ChildProcess::launch(const LaunchConfiguration& configuration)
{
    std::lock_guard lock(mutex_);
    if (terminationRequested_ || pid_ > 0)
        return;

    using Launcher = platform::ChildProcess;
    Launcher::Launch launch;
    launch.argv.reserve(configuration.arguments.size() + 1);
    launch.argv.push_back(configuration.executable);
    launch.argv.insert(launch.argv.end(), configuration.arguments.begin(), configuration.arguments.end());
    launch.standardOutput = configuration.inheritOutput ? Launcher::Output::inherit : Launcher::Output::pipe;
    launch.standardError =
        configuration.mergeStandardError ? Launcher::Output::toStandardOutput : launch.standardOutput;
    launch.standardInput = configuration.pipeStandardInput ? Launcher::Input::pipe : Launcher::Input::inherit;
    launch.group = configuration.ownProcessGroup ? Launcher::Group::ownGroup : Launcher::Group::inherit;
    if (configuration.workingDirectory)
        launch.workingDirectory = *configuration.workingDirectory;
    launch.environment = configuration.environment;
    launch.inheritEnvironment = configuration.inheritEnvironment;
    launch.inheritedDescriptors = configuration.inheritedDescriptors;

    const auto started = Launcher::start(launch);
    if (!started)
        throwSystemError(errno, "Failed to start " + configuration.executable);
    pid_ = started->pid;
    ownProcessGroup_ = configuration.ownProcessGroup;
    standardOutput_ = started->outputDescriptor;
    standardError_ = started->errorDescriptor;
    standardInput_ = started->inputDescriptor;
}

void ChildProcess::writeStandardInputAndClose(std::string_view bytes)
{
    int descriptor = -1;
    {
        std::lock_guard lock(mutex_);
        descriptor = std::exchange(standardInput_, -1);
    }
    if (descriptor < 0)
        return;

    // A child that exits without reading would raise SIGPIPE in this process:
    // block it on this thread and take back any that was raised.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);

    bool brokenPipe = false;
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            brokenPipe = errno == EPIPE;
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    ::close(descriptor);

    if (brokenPipe && !sigismember(&previous, SIGPIPE)) {
        const timespec noWait{0, 0};
        while (::sigtimedwait(&pipeSignal, nullptr, &noWait) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

ChildProcess::Output ChildProcess::collectUntilExit(const ChunkHandler& onStandardOutput,
                                                    const ChunkHandler& onStandardError, bool keepOutput)
{
    int outputDescriptor = -1;
    int errorDescriptor = -1;
    {
        std::lock_guard lock(mutex_);
        outputDescriptor = std::exchange(standardOutput_, -1);
        errorDescriptor = std::exchange(standardError_, -1);
    }

    Output result;
    if (outputDescriptor < 0) {
        closeDescriptor(errorDescriptor);
        result.exitStatus = waitUntilExit();
        result.terminationReason = terminationReason();
        return result;
    }

    ExitNotice exited;
    std::thread outputReader([&] {
        result.standardOutput = readStream(outputDescriptor, exited.descriptor(), onStandardOutput, keepOutput);
    });
    std::optional<std::thread> errorReader; // none when standard error joined standard output
    if (errorDescriptor >= 0)
        errorReader.emplace([&] {
            result.standardError = readStream(errorDescriptor, exited.descriptor(), onStandardError, keepOutput);
        });

    result.exitStatus = waitUntilExit();
    result.terminationReason = terminationReason();
    exited.post();
    outputReader.join();
    ::close(outputDescriptor);
    if (errorReader) {
        errorReader->join();
        ::close(errorDescriptor);
    }
    return result;
}

int ChildProcess::waitUntilExit()
{
    pid_t pid = -1;
    {
        std::lock_guard lock(mutex_);
        if (pid_ <= 0)
            return terminationRequested_ ? SIGTERM : 0;
        if (reaped_)
            return exitStatus_;
        pid = pid_;
    }

    // Wait without reaping, so that terminate() can never signal a reused pid.
    platform::ChildProcess::waitUntilEnded(pid);

    std::lock_guard lock(mutex_);
    if (!reaped_) {
        siginfo_t info{};
        // A child ended by a signal reports the signal's number.
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED) == 0) {
            exitStatus_ = info.si_status;
            terminationReason_ = info.si_code == CLD_EXITED ? TerminationReason::exit : TerminationReason::uncaughtSignal;
        }
        reaped_ = true;
    }
    return exitStatus_;
}

ChildProcess::TerminationReason ChildProcess::terminationReason() const
{
    std::lock_guard lock(mutex_);
    if (pid_ <= 0)
        return terminationRequested_ ? TerminationReason::uncaughtSignal : TerminationReason::exit;
    return terminationReason_;
}

bool ChildProcess::waitForExit(std::chrono::milliseconds timeout)
{
    int descriptor = -1;
    {
        // Reaping takes this lock, so the pid is still the child's when the
        // descriptor is opened; the descriptor then follows the child alone.
        std::lock_guard lock(mutex_);
        if (pid_ <= 0 || reaped_)
            return true;
        descriptor = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    }
    if (descriptor < 0)
        return true;
    pollfd watched{descriptor, POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int ready = 0;
    while (true) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        ready = ::poll(&watched, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
        if (ready >= 0 || errno != EINTR)
            break;
    }
    ::close(descriptor);
    return ready > 0;
}

void ChildProcess::signal(int number)
{
    std::lock_guard lock(mutex_);
    terminationRequested_ = true;
    if (pid_ > 0 && !reaped_)
        ::kill(ownProcessGroup_ ? -pid_ : pid_, number);
}

void ChildProcess::terminate()
{
    signal(SIGTERM);
}

void ChildProcess::kill()
{
    signal(SIGKILL);
}

int ChildProcess::sendSignal(int number)
{
    std::lock_guard lock(mutex_);
    if (pid_ <= 0 || reaped_)
        return ESRCH;
    return ::kill(pid_, number) == 0 ? 0 : errno;
}

void ChildProcess::waitForProcessGroupToEnd(std::chrono::milliseconds grace)
{
    pid_t group = -1;
    {
        std::lock_guard lock(mutex_);
        if (pid_ <= 0 || !ownProcessGroup_)
            return;
        group = pid_;
    }
    waitUntilExit();
    // The group's number cannot be given to another process while a member
    // lives, so probing it reaches only what the child left behind. A killed
    // member is gone once its parent has reaped it, which init may do late.
    constexpr auto pollInterval = std::chrono::milliseconds(10);
    constexpr auto killedMembersGo = std::chrono::seconds(10);
    auto waited = std::chrono::milliseconds(0);
    bool killed = false;
    while (processGroupExists(group)) {
        if (!killed && waited >= grace) {
            ::kill(-group, SIGKILL);
            killed = true;
            waited = std::chrono::milliseconds(0);
        } else if (killed && waited >= killedMembersGo) {
            return; // members we may not signal: give up rather than hang
        }
        std::this_thread::sleep_for(pollInterval);
        waited += pollInterval;
    }
}

void ChildProcess::endProcessGroup()
{
    waitForProcessGroupToEnd(std::chrono::milliseconds(0));
}

bool ChildProcess::isRunning() const
{
    std::lock_guard lock(mutex_);
    return pid_ > 0 && !reaped_;
}

std::optional<pid_t> ChildProcess::processIdentifier() const
{
    std::lock_guard lock(mutex_);
    if (pid_ <= 0)
        return std::nullopt;
    return pid_;
}

} // namespace quarn
