#include "platform/ChildProcess.h"

#include <cerrno>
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

} // namespace

std::optional<ChildProcess::Started> ChildProcess::start(const std::vector<std::string>& argv, Output standardOutput,
                                                         Output standardError)
{
    if (argv.empty())
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    Pipe out;
    Pipe err;
    bool prepared = preparePipe(standardOutput, out, actions, STDOUT_FILENO)
        && preparePipe(standardError, err, actions, STDERR_FILENO);

    std::vector<char*> arguments;
    for (const auto& argument : argv)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);

    pid_t pid = -1;
    if (prepared && posix_spawn(&pid, arguments[0], &actions, nullptr, arguments.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    closeIfOpen(out.write);
    closeIfOpen(err.write);
    if (pid <= 0) {
        closeIfOpen(out.read);
        closeIfOpen(err.read);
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

} // namespace quarn::platform
