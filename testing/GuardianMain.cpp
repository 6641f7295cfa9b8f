// quarn_test_guardian <program's process ID> <helper> [argument…]
//
// Runs a helper of a test program (an X server, an update server) as its own
// child and ends it when the program ends, however the program ends: a
// SIGKILL included, and whatever account the program acts as by then. A death
// signal (PR_SET_PDEATHSIG) does not do that: the kernel sends it with the
// dying program's rights, so a program that acts as another account by then
// may not signal a helper started as the super-user, and the signal is
// dropped. The guardian watches the program through a process descriptor
// instead, which tells of its end whoever it is.
//
// To the program the guardian stands for the helper: a SIGTERM, SIGINT,
// SIGHUP or SIGQUIT it gets goes on to the helper, and it ends as the helper
// ended. The helper keeps the guardian's standard streams and every
// descriptor it was given; the guardian itself keeps none of them.
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace {

// How long a helper has to end after a SIGTERM once the program has gone.
constexpr int termGraceMilliseconds = 5000;

// Ends the guardian as the helper ended: with its status, or by its signal.
[[noreturn]] void endAs(int status)
{
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        ::signal(signal, SIG_DFL);
        sigset_t only;
        ::sigemptyset(&only);
        ::sigaddset(&only, signal);
        ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
        ::raise(signal);
        ::_exit(128 + signal);
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

// Closes every descriptor above the standard streams but `kept`.
void closeAllBut(const std::vector<int>& kept)
{
    std::vector<int> open;
    if (DIR* folder = ::opendir("/proc/self/fd")) {
        const int own = ::dirfd(folder);
        while (const dirent* entry = ::readdir(folder)) {
            const int descriptor = std::atoi(entry->d_name);
            if (descriptor > STDERR_FILENO && descriptor != own)
                open.push_back(descriptor);
        }
        ::closedir(folder);
    }
    for (const int descriptor : open)
        if (std::find(kept.begin(), kept.end(), descriptor) == kept.end())
            ::close(descriptor);
}

// The helper's status once it has ended, or -1 while it runs.
int endedStatus(pid_t helper)
{
    int status = 0;
    pid_t reaped = 0;
    do
        reaped = ::waitpid(helper, &status, WNOHANG);
    while (reaped < 0 && errno == EINTR);
    return reaped == helper ? status : -1;
}

// Waits for the helper's end for up to `milliseconds`, reading the signals
// that arrive meanwhile; its status, or -1.
int waitForEnd(pid_t helper, int signals, int milliseconds)
{
    for (;;) {
        if (const int status = endedStatus(helper); status >= 0)
            return status;
        pollfd ready{signals, POLLIN, 0};
        const int result = ::poll(&ready, 1, milliseconds);
        if (result == 0)
            return endedStatus(helper);
        if (result > 0) {
            signalfd_siginfo arrived{};
            [[maybe_unused]] const auto read = ::read(signals, &arrived, sizeof arrived);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 125;
    const pid_t program = static_cast<pid_t>(std::atol(argv[1]));
    // Taken before the parent is checked: should the program have gone
    // already, its ID may be another process's by now.
    const int programEnds = static_cast<int>(::syscall(SYS_pidfd_open, program, 0));
    if (programEnds < 0 || ::getppid() != program)
        return 125;

    sigset_t handled;
    sigset_t previous;
    ::sigemptyset(&handled);
    for (const int signal : {SIGCHLD, SIGTERM, SIGINT, SIGHUP, SIGQUIT})
        ::sigaddset(&handled, signal);
    ::sigprocmask(SIG_BLOCK, &handled, &previous);
    const int signals = ::signalfd(-1, &handled, SFD_CLOEXEC);
    if (signals < 0)
        return 125;

    const pid_t guardian = ::getpid();
    const pid_t helper = ::fork();
    if (helper < 0)
        return 125;
    if (helper == 0) {
        // Should the guardian itself be killed, the helper goes too; both act
        // as the same account, so the signal is allowed.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != guardian)
            ::_exit(125);
        ::sigprocmask(SIG_SETMASK, &previous, nullptr);
        ::execvp(argv[2], argv + 2);
        ::_exit(127);
    }
    closeAllBut({programEnds, signals});

    for (;;) {
        pollfd ready[2]{{programEnds, POLLIN, 0}, {signals, POLLIN, 0}};
        if (::poll(ready, 2, -1) < 0)
            continue;
        if ((ready[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            ::kill(helper, SIGTERM);
            if (waitForEnd(helper, signals, termGraceMilliseconds) < 0) {
                ::kill(helper, SIGKILL);
                while (::waitpid(helper, nullptr, 0) < 0 && errno == EINTR) {
                }
            }
            return 0;
        }
        if ((ready[1].revents & POLLIN) == 0)
            continue;
        signalfd_siginfo arrived{};
        if (::read(signals, &arrived, sizeof arrived) != sizeof arrived)
            continue;
        if (arrived.ssi_signo == SIGCHLD) {
            if (const int status = endedStatus(helper); status >= 0)
                endAs(status);
        } else {
            ::kill(helper, static_cast<int>(arrived.ssi_signo));
        }
    }
}
