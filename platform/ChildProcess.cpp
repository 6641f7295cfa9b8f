/*
 * Starts child processes through posix_spawn, waits for them and reads their output. A launch
 * description is turned into file actions, which the child carries out in the order they were
 * added, and into attributes for signals and process group. On success the caller receives the pid
 * and the parent's ends of the requested pipes, and from then on has to close those and reap the
 * child with wait. On failure there is no value and errno holds the reason; pipes opened on the
 * way are closed by their destructors.
 */
#include "platform/ChildProcess.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace quarn::platform {
namespace {

void closeIfOpen(int& descriptor)
{
    if (descriptor >= 0)
        close(descriptor);
    // The -1 marks the descriptor as gone, so a second call cannot close a number that has since
    // been reused.
    descriptor = -1;
}

// Both ends are close-on-exec: the child gets only what is dup2'd onto 0, 1 and 2.
struct Pipe {
    int read = -1;
    int write = -1;

    Pipe() = default;
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe()
    {
        closeIfOpen(read);
        closeIfOpen(write);
    }

    bool open()
    {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return false;
        read = ends[0];
        write = ends[1];
        return true;
    }
    // Hands the descriptor to the caller and leaves -1 behind, so the destructor does not close
    // it.
    int releaseRead() { return std::exchange(read, -1); }
    int releaseWrite() { return std::exchange(write, -1); }
};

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
    SpawnAttributes() { posix_spawnattr_init(&attributes_); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t* get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

bool prepareOutput(ChildProcess::Output output, Pipe& pipe, posix_spawn_file_actions_t* actions, int target)
{
    switch (output) {
    case ChildProcess::Output::inherit:
        return true;
    case ChildProcess::Output::discard:
        return posix_spawn_file_actions_addopen(actions, target, "/dev/null", O_WRONLY, 0) == 0;
    case ChildProcess::Output::pipe:
        return pipe.open() && posix_spawn_file_actions_adddup2(actions, pipe.write, target) == 0;
    case ChildProcess::Output::toStandardOutput: // after standard output's own action
        // Refused for standard output itself, which cannot be redirected onto itself; start then
        // fails with EINVAL.
        return target == STDERR_FILENO
            && posix_spawn_file_actions_adddup2(actions, STDOUT_FILENO, STDERR_FILENO) == 0;
    }
    return false;
}

bool prepareInput(const ChildProcess::Launch& launch, Pipe& pipe, posix_spawn_file_actions_t* actions)
{
    // A named file takes precedence over a requested pipe.
    if (!launch.standardInputFile.empty())
        return posix_spawn_file_actions_addopen(actions, STDIN_FILENO, launch.standardInputFile.c_str(), O_RDONLY, 0)
            == 0;
    if (launch.standardInput == ChildProcess::Input::pipe)
        return pipe.open() && posix_spawn_file_actions_adddup2(actions, pipe.read, STDIN_FILENO) == 0;
    return true;
}

// A program that ignores or blocks a signal passes that on to what it starts;
// the child begins with the defaults instead, so a termination request reaches it.
bool prepareAttributes(ChildProcess::Group group, posix_spawnattr_t* attributes)
{
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    // In a group of its own, the child and what it starts can be signalled together. Group 0, set
    // below, means the child's own pid, and has no effect unless this flag is present.
    if (group == ChildProcess::Group::ownGroup)
        flags |= POSIX_SPAWN_SETPGROUP;
    sigset_t everySignal;
    sigset_t noSignal;
    sigfillset(&everySignal);
    sigemptyset(&noSignal);
    return posix_spawnattr_setflags(attributes, flags) == 0
        && posix_spawnattr_setsigdefault(attributes, &everySignal) == 0
        && posix_spawnattr_setsigmask(attributes, &noSignal) == 0 && posix_spawnattr_setpgroup(attributes, 0) == 0;
}

// Every descriptor of ours is close-on-exec; a descriptor duplicated onto
// itself is not, in the child alone.
bool prepareInheritedDescriptors(const std::vector<int>& descriptors, posix_spawn_file_actions_t* actions)
{
    return std::ranges::all_of(descriptors, [actions](int descriptor) {
        return posix_spawn_file_actions_adddup2(actions, descriptor, descriptor) == 0;
    });
}

std::vector<std::string> environmentOf(const ChildProcess::Launch& launch)
{
    std::vector<std::string> entries;
    if (launch.inheritEnvironment) {
        for (char** entry = environ; entry && *entry; ++entry) {
            const std::string_view text(*entry);
            // An inherited entry is dropped when the launch sets the same name, so the child never
            // sees both: with PATH overridden, "PATH=/bin" is skipped here and the new value is
            // added below. An entry without "=" is treated as all name.
            if (!launch.environment.contains(std::string(text.substr(0, text.find('=')))))
                entries.emplace_back(text);
        }
    }
    for (const auto& [name, value] : launch.environment)
        entries.push_back(name + "=" + value);
    return entries;
}

// The pointers lead into the given strings, which must stay alive and unchanged until the spawn is
// done. The closing null is how the child finds the end of the list.
std::vector<char*> pointerArray(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (auto& string : strings)
        pointers.push_back(string.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

std::optional<ChildProcess::Started> ChildProcess::start(const Launch& launch)
{
    if (launch.argv.empty()) {
        errno = EINVAL;
        return std::nullopt;
    }
    SpawnActions actions;
    SpawnAttributes attributes;
    Pipe input;
    Pipe output;
    Pipe error;
    errno = 0;
    // The order matters. Standard error comes after standard output, so that sharing it picks up
    // the finished redirection. The change of directory comes last, so a relative input file is
    // still looked up from the parent's directory.
    const bool prepared = prepareInput(launch, input, actions.get())
        && prepareOutput(launch.standardOutput, output, actions.get(), STDOUT_FILENO)
        && prepareOutput(launch.standardError, error, actions.get(), STDERR_FILENO)
        && prepareInheritedDescriptors(launch.inheritedDescriptors, actions.get())
        && prepareAttributes(launch.group, attributes.get())
        && (!launch.workingDirectory
            || posix_spawn_file_actions_addchdir_np(actions.get(), launch.workingDirectory->c_str()) == 0);
    if (!prepared) {
        // Creating a pipe sets errno, but the posix_spawn helpers return their error instead. With
        // errno cleared beforehand, a 0 here means one of those failed or a combination was
        // refused, and EINVAL stands in.
        if (errno == 0)
            errno = EINVAL;
        return std::nullopt;
    }

    auto argumentStrings = launch.argv;
    auto argv = pointerArray(argumentStrings);
    auto environmentStrings = environmentOf(launch);
    auto envp = pointerArray(environmentStrings);
    pid_t pid = -1;
    // Does not search PATH, so the first argument has to be a path to the program. An error comes
    // back as the result, which is why it is copied into errno below.
    const int result = posix_spawn(&pid, argv[0], actions.get(), attributes.get(), argv.data(), envp.data());
    if (result != 0 || pid <= 0) {
        errno = result != 0 ? result : ECHILD;
        return std::nullopt;
    }
    // A pipe that was not requested gives -1. The child's ends stay behind in the Pipe objects and
    // close on return; if the parent kept its write end, reading the output would never reach the
    // end.
    return Started{pid, output.releaseRead(), error.releaseRead(), input.releaseWrite()};
}

std::optional<ChildProcess::Started> ChildProcess::start(const std::vector<std::string>& argv, Output standardOutput,
                                                         Output standardError, Group group,
                                                         const std::filesystem::path& standardInput)
{
    Launch launch;
    launch.argv = argv;
    launch.standardOutput = standardOutput;
    launch.standardError = standardError;
    launch.group = group;
    launch.standardInputFile = standardInput;
    return start(launch);
}

// Reaps the child, so it can succeed only once for a pid. An exit code is returned as it is and a
// signal as 128 plus its number, so SIGTERM gives 143, the same as a plain exit with 143. If
// waitpid fails for a reason other than an interruption, the result is -1.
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
    // WNOWAIT leaves the ended child unreaped: its pid cannot be reused yet, and wait can still
    // collect the status.
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
}

// Chunks are cut wherever a read happens to end, so a line may be split between two calls. The
// view points into a buffer that the next read overwrites; a callback that needs the text later
// must copy it.
void ChildProcess::readChunks(int descriptor, const std::function<void(std::string_view)>& onChunk)
{
    std::array<char, 64 * 1024> buffer{};
    for (;;) {
        const ssize_t count = read(descriptor, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR)
            continue;
        // A read error ends the loop just as the end of output does. On a pipe that end comes only
        // when the last holder of the write end has closed it, which may be a grandchild outliving
        // the child. The descriptor is left open for the caller.
        if (count <= 0)
            return;
        onChunk(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
    }
}

} // namespace quarn::platform
