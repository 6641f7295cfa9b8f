#include "core/Utils/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

extern char** environ;

namespace quarn {
namespace {

[[noreturn]] void throwSystemError(int code, const std::string& what)
{
    throw std::system_error(code, std::generic_category(), what);
}

struct Pipe {
    int readEnd = -1;
    int writeEnd = -1;

    Pipe()
    {
        int ends[2];
        // Close-on-exec: the child gets only the ends dup2'd onto 0, 1 and 2.
        if (::pipe2(ends, O_CLOEXEC) != 0)
            throwSystemError(errno, "Failed to create a pipe");
        readEnd = ends[0];
        writeEnd = ends[1];
    }
    ~Pipe()
    {
        closeReadEnd();
        closeWriteEnd();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    int releaseReadEnd() { return std::exchange(readEnd, -1); }
    int releaseWriteEnd() { return std::exchange(writeEnd, -1); }
    void closeReadEnd()
    {
        if (readEnd >= 0)
            ::close(std::exchange(readEnd, -1));
    }
    void closeWriteEnd()
    {
        if (writeEnd >= 0)
            ::close(std::exchange(writeEnd, -1));
    }
};

std::vector<std::string> environmentWith(const std::map<std::string, std::string>& overrides)
{
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        const auto name = text.substr(0, text.find('='));
        if (!overrides.contains(std::string(name)))
            entries.emplace_back(text);
    }
    for (const auto& [name, value] : overrides)
        entries.push_back(name + "=" + value);
    return entries;
}

std::vector<char*> pointerArray(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (auto& string : strings)
        pointers.push_back(string.data());
    pointers.push_back(nullptr);
    return pointers;
}

class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
public:
    SpawnAttributes()
    {
        posix_spawnattr_init(&attributes_);
        // The child starts with no blocked signals and the default SIGPIPE,
        // whatever this process has set for its own threads.
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigmask(&attributes_, &none);
        posix_spawnattr_setsigdefault(&attributes_, &defaults);
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t* get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

// Reads one pipe until end of file, or until `stop` reports hang-up; after that
// it takes what is still waiting without blocking.
std::string readStream(int descriptor, int stop, const ChildProcess::ChunkHandler& onChunk, bool keepOutput)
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

    bool stopping = false;
    while (true) {
        if (stopping) {
            const ssize_t count = ::read(descriptor, buffer.data(), buffer.size());
            if (count > 0) {
                deliver(count);
                continue;
            }
            if (count < 0 && errno == EINTR)
                continue;
            return collected; // end of file, or nothing more waiting
        }

        std::array<pollfd, 2> watched{{{descriptor, POLLIN, 0}, {stop, POLLIN, 0}}};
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
            stopping = true;
        }
    }
}

int statusOf(const siginfo_t& info)
{
    // A child ended by a signal reports the signal's number.
    return info.si_status;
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

    Pipe output;
    Pipe error;
    std::optional<Pipe> input;
    if (configuration.pipeStandardInput)
        input.emplace();

    SpawnActions actions;
    if (input)
        posix_spawn_file_actions_adddup2(actions.get(), input->readEnd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(actions.get(), output.writeEnd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(actions.get(), error.writeEnd, STDERR_FILENO);
    if (configuration.workingDirectory)
        posix_spawn_file_actions_addchdir_np(actions.get(), configuration.workingDirectory->c_str());

    SpawnAttributes attributes;
    std::vector<std::string> argumentStrings;
    argumentStrings.reserve(configuration.arguments.size() + 1);
    argumentStrings.push_back(configuration.executable);
    argumentStrings.insert(argumentStrings.end(), configuration.arguments.begin(), configuration.arguments.end());
    auto argv = pointerArray(argumentStrings);
    auto environmentStrings = environmentWith(configuration.environmentOverrides);
    auto envp = pointerArray(environmentStrings);

    pid_t pid = -1;
    const int result = ::posix_spawn(&pid, configuration.executable.c_str(), actions.get(), attributes.get(),
                                     argv.data(), envp.data());
    if (result != 0)
        throwSystemError(result, "Failed to start " + configuration.executable);

    pid_ = pid;
    standardOutput_ = output.releaseReadEnd();
    standardError_ = error.releaseReadEnd();
    if (input)
        standardInput_ = input->releaseWriteEnd();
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
    if (outputDescriptor < 0 || errorDescriptor < 0) {
        closeDescriptor(outputDescriptor);
        closeDescriptor(errorDescriptor);
        result.exitStatus = waitUntilExit();
        return result;
    }

    Pipe stop; // closing its write end tells both readers that the child has exited
    std::thread outputReader([&] {
        result.standardOutput = readStream(outputDescriptor, stop.readEnd, onStandardOutput, keepOutput);
    });
    std::thread errorReader([&] {
        result.standardError = readStream(errorDescriptor, stop.readEnd, onStandardError, keepOutput);
    });

    result.exitStatus = waitUntilExit();
    stop.closeWriteEnd();
    outputReader.join();
    errorReader.join();
    ::close(outputDescriptor);
    ::close(errorDescriptor);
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
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0) {
        if (errno != EINTR)
            break;
    }

    std::lock_guard lock(mutex_);
    if (!reaped_) {
        siginfo_t reapedInfo{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &reapedInfo, WEXITED) == 0)
            exitStatus_ = statusOf(reapedInfo);
        reaped_ = true;
    }
    return exitStatus_;
}

void ChildProcess::terminate()
{
    std::lock_guard lock(mutex_);
    terminationRequested_ = true;
    if (pid_ > 0 && !reaped_)
        ::kill(pid_, SIGTERM);
}

std::optional<pid_t> ChildProcess::processIdentifier() const
{
    std::lock_guard lock(mutex_);
    if (pid_ <= 0)
        return std::nullopt;
    return pid_;
}

} // namespace quarn
