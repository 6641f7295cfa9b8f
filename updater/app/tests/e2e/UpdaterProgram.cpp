/*
 * Starts programs for the tests as child processes and follows the updater from outside, with
 * waitid, waitpid and xdotool. The constructor leaves the child's pid in process_. visibleWindow
 * and ended only look at that child, while endedWithin and kill reap it and set process_ back to
 * -1, so that a number the system may give to another process is not signalled later.
 * copiedFromAlert takes a window id such as visibleWindow returns.
 */
#include "updater/app/tests/e2e/UpdaterProgram.h"

#include "platform/ChildProcess.h"
#include "updater/app/tests/e2e/ScreenActions.h"
#include "updater/app/tests/e2e/UpdaterUnderTest.h"

#include <QClipboard>
#include <QGuiApplication>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace quarn::updater::e2e {

int runAsAnotherAccount(const std::vector<std::string>& command)
{
    std::vector<std::string> argv = asAnotherAccount;
    argv.insert(argv.end(), command.begin(), command.end());
    const auto started = platform::ChildProcess::start(argv, platform::ChildProcess::Output::discard,
                                                       platform::ChildProcess::Output::discard);
    return started ? platform::ChildProcess::wait(started->pid) : -1;
}

std::optional<std::string> xdotool(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{"/usr/bin/xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const auto started = platform::ChildProcess::start(argv, platform::ChildProcess::Output::pipe,
                                                       platform::ChildProcess::Output::discard);
    if (!started)
        return std::nullopt;
    std::string output;
    // Read before the wait: a child whose output fills the pipe blocks until it is read, and would
    // not exit.
    platform::ChildProcess::readChunks(started->outputDescriptor, [&](std::string_view chunk) { output += chunk; });
    ::close(started->outputDescriptor);
    if (platform::ChildProcess::wait(started->pid) != 0)
        return std::nullopt;
    return output;
}

UpdaterProgram::UpdaterProgram(StartedBy startedBy)
{
    std::vector<std::string> argv;
    std::filesystem::path program = builtUpdaterProgram();
    std::filesystem::path lateThreadEnd = QUARN_LATE_THREAD_END;
    if (startedBy == StartedBy::anotherAccount) {
        argv = asAnotherAccount;
        program = updaterProgramIn(updaterBundleForAnotherAccount());
        // The loader only warns of a preload it cannot open and goes on without it, so the other
        // account needs a copy it reaches.
        lateThreadEnd = ::quarn::testing::copyForAnotherAccount(lateThreadEnd);
    }
    // env stands behind the account prefix, so the preload is set for the updater and not for the
    // prefix's own program.
    argv.insert(argv.end(), {"/usr/bin/env", "LD_PRELOAD=" + lateThreadEnd.string(), program.string()});
    const auto started = platform::ChildProcess::start(argv, platform::ChildProcess::Output::discard,
                                                       platform::ChildProcess::Output::inherit);
    if (started)
        process_ = started->pid;
}

std::optional<std::string> UpdaterProgram::visibleWindow(std::chrono::milliseconds limit) const
{
    std::optional<std::string> window;
    waitUntil([&] {
        const auto found = xdotool({"search", "--onlyvisible", "--pid", std::to_string(process_)});
        if (found && !found->empty())
            window = found->substr(0, found->find('\n'));
        return window.has_value() || ended();
    }, limit);
    return window;
}

bool UpdaterProgram::ended() const
{
    // waitid returns 0 for a running child too, with si_pid left 0, so only the comparison with
    // process_ tells an ending.
    siginfo_t ending{};
    return process_ > 0 && ::waitid(P_PID, static_cast<id_t>(process_), &ending, WEXITED | WNOHANG | WNOWAIT) == 0
           && ending.si_pid == process_;
}

std::optional<int> UpdaterProgram::endedWithin(std::chrono::milliseconds limit)
{
    int status = 0;
    // Without the check of process_, waitpid(-1) would reap whichever child of the tests ended
    // first.
    const bool ended = process_ > 0 && waitUntil([&] { return ::waitpid(process_, &status, WNOHANG) == process_; }, limit);
    if (!ended)
        return std::nullopt;
    process_ = -1;
    // An exit with 3 gives 3, an end by SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void UpdaterProgram::kill()
{
    // kill(-1) would signal every process the tests have the right to signal.
    if (process_ <= 0)
        return;
    ::kill(process_, SIGKILL);
    platform::ChildProcess::wait(std::exchange(process_, -1));
}

QStringList copiedFromAlert(const std::string& window)
{
    QStringList copied;
    if (!xdotool({"windowfocus", "--sync", window}))
        return copied;
    // From the default button on to the title and then the message.
    for (int text = 0; text < 2; ++text) {
        // Cleared first, or the title still there would pass for the message.
        QGuiApplication::clipboard()->clear();
        if (!xdotool({"key", "--clearmodifiers", "Tab"}) || !xdotool({"key", "--clearmodifiers", "ctrl+a", "ctrl+c"}))
            return copied;
        QString one;
        if (waitUntil([&] {
                one = QGuiApplication::clipboard()->text();
                return !one.isEmpty();
            }, 5s))
            copied << one;
    }
    return copied;
}

} // namespace quarn::updater::e2e
