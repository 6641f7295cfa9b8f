/*
 * Starts a program in a process group of its own with its standard output on a pipe, and lets the
 * caller read that output, wait for the status and end the group. Construction either yields a
 * started child or throws. The mutex guards the exit state, so one thread can call terminate()
 * while another waits.
 */
#include "image-restore/Platform/ChildProcess.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

extern char** environ;

namespace halvex {

namespace {

[[noreturn]] void throwErrno(int error, const char* what) { throw std::system_error(error, std::generic_category(), what); }

// Releases the spawn settings on leaving the constructor, also when a failed spawn throws.
class SpawnSetup {
public:
    SpawnSetup()
    {
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup()
    {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

} // namespace

ChildProcess::ChildProcess(const std::string& launchPath, const std::vector<std::string>& arguments)
{
    // Both ends close on exec in the child, but the copy made onto standard output does not
    // inherit that flag and stays open.
    std::array<int, 2> pipeFds{};
    if (::pipe2(pipeFds.data(), O_CLOEXEC) != 0)
        throwErrno(errno, "pipe");

    SpawnSetup setup;
    ::posix_spawn_file_actions_adddup2(&setup.actions, pipeFds[1], STDOUT_FILENO);
    ::posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    ::posix_spawnattr_setpgroup(&setup.attributes, 0);
    // The child starts with default signal actions and nothing blocked; otherwise it would
    // inherit, for example, the ignored SIGPIPE set in main().
    sigset_t signals;
    sigfillset(&signals);
    ::posix_spawnattr_setsigdefault(&setup.attributes, &signals);
    sigemptyset(&signals);
    ::posix_spawnattr_setsigmask(&setup.attributes, &signals);

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(launchPath.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    // The error is the return value, not errno. The parent then closes its write end, without
    // which readOutput() would never see the end of the output.
    const int error = ::posix_spawn(&pid_, launchPath.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
    ::close(pipeFds[1]);
    if (error != 0) {
        ::close(pipeFds[0]);
        throwErrno(error, launchPath.c_str());
    }
    outputFd_ = pipeFds[0];
}

ChildProcess::~ChildProcess()
{
    // Closed before waiting, so that a child still writing fails instead of blocking on a full
    // pipe.
    if (outputFd_ >= 0)
        ::close(outputFd_);
    if (!isRunning())
        return;
    terminate();
    waitUntilExit();
}

void ChildProcess::readOutput(const std::function<void(std::string_view)>& onChunk)
{
    std::array<char, 64 * 1024> buffer{};
    for (;;) {
        const ssize_t count = ::read(outputFd_, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        onChunk(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
    }
}

int ChildProcess::waitUntilExit()
{
    {
        std::lock_guard lock(mutex_);
        if (exited_)
            return status_;
    }
    // Wait without reaping first: until the child is reaped its process group
    // id cannot be reused, so a concurrent terminate() never hits a stranger.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    // Held from the reaping until exited_ is set, so terminate() sees either an unreaped child or
    // a finished one.
    std::lock_guard lock(mutex_);
    int rawStatus = 0;
    while (::waitpid(pid_, &rawStatus, 0) < 0 && errno == EINTR) {
    }
    exited_ = true;
    // Exit code 3 gives 3; death by SIGTERM, signal 15, gives 128 + 15 = 143.
    status_ = WIFEXITED(rawStatus) ? WEXITSTATUS(rawStatus) : 128 + WTERMSIG(rawStatus);
    return status_;
}

bool ChildProcess::isRunning() const
{
    std::lock_guard lock(mutex_);
    return !exited_;
}

void ChildProcess::terminate()
{
    std::lock_guard lock(mutex_);
    // The negative id addresses the whole group, which the child leads, so processes it started
    // there are signalled too.
    if (!exited_)
        ::kill(-pid_, SIGTERM);
}

} // namespace halvex
