#include "platform/ChildProcess.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quarn::platform {
namespace {

struct Pipe {
    int read = -1;
    int write = -1;
};

bool preparePipe(ChildProcess::Output output, Pipe& pipe, posix_spawn_file_actions_t& actions, int target)
{
    switch (output) {
    case ChildProcess::Output::inherit:
        return true;
    case ChildProcess::Output::discard:
        return posix_spawn_file_actions_addopen(&actions, target, "/dev/null", O_WRONLY, 0) == 0;
    case ChildProcess::Output::pipe: {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return false;
        pipe = {ends[0], ends[1]};
        return posix_spawn_file_actions_adddup2(&actions, pipe.write, target) == 0;
    }
    }
    return false;
}

void closeIfOpen(int& descriptor)
{
    if (descriptor >= 0)
        close(descriptor);
    descriptor = -1;
}

// A program that ignores or blocks a signal passes that on to what it starts;
// the child begins with the defaults instead, so a termination request reaches it.
bool prepareAttributes(ChildProcess::Group group, posix_spawnattr_t& attributes)
{
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (group == ChildProcess::Group::ownGroup)
        flags |= POSIX_SPAWN_SETPGROUP;
    sigset_t everySignal;
    sigset_t noSignal;
    sigfillset(&everySignal);
    sigemptyset(&noSignal);
    return posix_spawnattr_setflags(&attributes, flags) == 0
        && posix_spawnattr_setsigdefault(&attributes, &everySignal) == 0
        && posix_spawnattr_setsigmask(&attributes, &noSignal) == 0 && posix_spawnattr_setpgroup(&attributes, 0) == 0;
}

} // namespace

std::optional<ChildProcess::Started> ChildProcess::start(const std::vector<std::string>& argv, Output standardOutput,
                                                         Output standardError, Group group,
                                                         const std::filesystem::path& standardInput)
{
    if (argv.empty()) {
        errno = EINVAL;
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    Pipe out;
    Pipe err;
    bool prepared = preparePipe(standardOutput, out, actions, STDOUT_FILENO)
        && preparePipe(standardError, err, actions, STDERR_FILENO) && prepareAttributes(group, attributes)
        && (standardInput.empty()
            || posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, standardInput.c_str(), O_RDONLY, 0) == 0);
    int error = prepared ? 0 : (errno != 0 ? errno : EINVAL);

    std::vector<char*> arguments;
    for (const auto& argument : argv)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);

    pid_t pid = -1;
    if (prepared)
        error = posix_spawn(&pid, arguments[0], &actions, &attributes, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    closeIfOpen(out.write);
    closeIfOpen(err.write);
    if (error != 0 || pid <= 0) {
        closeIfOpen(out.read);
        closeIfOpen(err.read);
        errno = error != 0 ? error : ECHILD;
        return std::nullopt;
    }
    return Started{pid, out.read, err.read};
}

int ChildProcess::wait(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

void ChildProcess::waitUntilEnded(pid_t pid)
{
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
}

void ChildProcess::readChunks(int descriptor, const std::function<void(std::string_view)>& onChunk)
{
    std::array<char, 64 * 1024> buffer{};
    for (;;) {
        const ssize_t count = read(descriptor, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        onChunk(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
    }
}

} // namespace quarn::platform
