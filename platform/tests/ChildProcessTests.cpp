/*
 * Starts shell and sleep processes through ChildProcess and checks what comes back: piped output,
 * exit statuses, process groups, signal handling, environment and the reason a start fails. Where
 * a test reads output, it drains the pipe first and calls wait last, because wait reaps the child
 * and gives up its pid. A child ended by a signal is expected to report 128 plus the signal
 * number.
 */
#include "platform/ChildProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace quarn::platform {
namespace {

// Returns only at end of file, once no process holds the write end any more. It also closes the
// descriptor, so call it once per pipe.
std::string readOutput(int descriptor)
{
    std::string output;
    ChildProcess::readChunks(descriptor, [&output](std::string_view chunk) { output.append(chunk); });
    close(descriptor);
    return output;
}

TEST(ChildProcess, DeliversOutputAndExitStatus)
{
    const auto child = ChildProcess::start({"/bin/sh", "-c", "printf 'one two'; printf 'hidden' >&2; exit 3"},
                                           ChildProcess::Output::pipe, ChildProcess::Output::discard);
    ASSERT_TRUE(child);
    // A stream that is not piped has -1 as its descriptor, so there is nothing to close.
    EXPECT_EQ(child->errorDescriptor, -1);
    EXPECT_EQ(readOutput(child->outputDescriptor), "one two");
    EXPECT_EQ(ChildProcess::wait(child->pid), 3);
}

TEST(ChildProcess, StandardErrorCanJoinStandardOutputInTheOrderWritten)
{
    const auto child = ChildProcess::start({"/bin/sh", "-c", "printf 'one '; printf 'two ' >&2; printf three"},
                                           ChildProcess::Output::pipe, ChildProcess::Output::toStandardOutput);
    ASSERT_TRUE(child);
    EXPECT_EQ(child->errorDescriptor, -1);
    EXPECT_EQ(readOutput(child->outputDescriptor), "one two three");
    EXPECT_EQ(ChildProcess::wait(child->pid), 0);
}

TEST(ChildProcess, AnOwnGroupLetsOneSignalReachEverythingTheChildStarted)
{
    // The shell waits for its child, so both must be stopped for the pipe to close.
    const auto child = ChildProcess::start({"/bin/sh", "-c", "sleep 30; echo late"}, ChildProcess::Output::pipe,
                                           ChildProcess::Output::inherit, ChildProcess::Group::ownGroup);
    ASSERT_TRUE(child);
    EXPECT_EQ(getpgid(child->pid), child->pid);
    EXPECT_NE(getpgid(child->pid), getpgrp());
    // The negative pid addresses the whole group, so sleep ends along with the shell and "late" is
    // never printed.
    std::thread stopper([pid = child->pid] { kill(-pid, SIGTERM); });
    EXPECT_EQ(readOutput(child->outputDescriptor), "");
    stopper.join();
    ChildProcess::waitUntilEnded(child->pid);
    // Not reaped yet: the pid is still ours.
    EXPECT_EQ(kill(child->pid, 0), 0);
    EXPECT_EQ(ChildProcess::wait(child->pid), 128 + SIGTERM);
}

TEST(ChildProcess, IgnoredSignalsAreNotPassedOn)
{
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    // An ignored signal stays ignored across exec, so an inherited setting would let sleep run its
    // 30 seconds and exit with 0.
    sigaction(SIGTERM, &ignore, &previous);
    const auto child = ChildProcess::start({"/bin/sleep", "30"}, ChildProcess::Output::discard,
                                           ChildProcess::Output::discard);
    // Restored before the assertion, which could otherwise leave the test process ignoring
    // SIGTERM.
    sigaction(SIGTERM, &previous, nullptr);
    ASSERT_TRUE(child);
    kill(child->pid, SIGTERM);
    EXPECT_EQ(ChildProcess::wait(child->pid), 128 + SIGTERM);
}

TEST(ChildProcess, StartsWithAChosenEnvironmentFolderAndInputPipe)
{
    ChildProcess::Launch launch;
    // ${HOME-unset} prints "unset" only if HOME is missing, which shows that nothing was
    // inherited.
    launch.argv = {"/bin/sh", "-c", "read -r line; printf '%s|%s|%s|%s' \"$line\" \"$ONLY\" \"${HOME-unset}\" \"$(pwd)\""};
    launch.standardOutput = ChildProcess::Output::pipe;
    launch.standardInput = ChildProcess::Input::pipe;
    launch.workingDirectory = "/";
    launch.environment = {{"ONLY", "this"}};
    launch.inheritEnvironment = false;
    const auto child = ChildProcess::start(launch);
    ASSERT_TRUE(child);
    ASSERT_EQ(write(child->inputDescriptor, "typed\n", 6), 6);
    close(child->inputDescriptor);
    EXPECT_EQ(readOutput(child->outputDescriptor), "typed|this|unset|/");
    EXPECT_EQ(ChildProcess::wait(child->pid), 0);
}

TEST(ChildProcess, MissingProgramTellsWhy)
{
    // Cleared so that ENOENT below must come from this start.
    errno = 0;
    EXPECT_FALSE(ChildProcess::start({"/nonexistent/tool"}, ChildProcess::Output::pipe, ChildProcess::Output::pipe));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(ChildProcess::start({}, ChildProcess::Output::inherit, ChildProcess::Output::inherit));
}

} // namespace
} // namespace quarn::platform
