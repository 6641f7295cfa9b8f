#include "core/Utils/EvidenceDatabaseCopy.h"
#include "platform/ChildProcess.h"
#include "testing/FileContent.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>

namespace quarn {
namespace {

namespace fs = std::filesystem;

// Waits for the child's end; kills it when it has not ended within the limit,
// so a hung child fails its test instead of hanging the suite.
int statusWithin(pid_t pid, std::chrono::seconds limit, bool& hung)
{
    std::future<int> status = std::async(std::launch::async, [pid] { return platform::ChildProcess::wait(pid); });
    hung = status.wait_for(limit) != std::future_status::ready;
    if (hung)
        ::kill(pid, SIGKILL);
    return status.get();
}

// kill -PIPE lands on whatever the program is doing at that moment, also
// while it makes or drops a copy: every time, the copies go and the program
// ends by that signal.
TEST(EvidenceDatabaseCopyTest, APipeSignalSentAtAnyMomentRemovesTheCopiesAndEndsTheProgram)
{
    testing::TemporaryDirectory root;
    testing::putFile(root / "calls.sqlite", std::string(4096, 'd'));
    testing::putFile(root / "calls.sqlite-wal", std::string(4096, 'w'));
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> microseconds(0, 20'000);
    for (int trial = 0; trial < 20; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const fs::path temporary = root / ("temporary-" + std::to_string(trial));
        fs::create_directories(temporary);
        platform::ChildProcess::Launch launch;
        launch.argv = {QUARN_EVIDENCE_COPY_PROBE, (root / "calls.sqlite").string()};
        launch.standardOutput = platform::ChildProcess::Output::pipe;
        launch.environment = {{"TMPDIR", temporary.string()}};
        const auto started = platform::ChildProcess::start(launch);
        ASSERT_TRUE(started);
        std::string output;
        char byte = 0;
        while (output.find('\n') == std::string::npos && ::read(started->outputDescriptor, &byte, 1) == 1)
            output += byte;
        ASSERT_EQ(output, "copying\n");

        std::this_thread::sleep_for(std::chrono::microseconds(microseconds(random)));
        ::kill(started->pid, SIGPIPE);
        bool hung = false;
        const int status = statusWithin(started->pid, std::chrono::seconds(30), hung);
        ::close(started->outputDescriptor);

        EXPECT_FALSE(hung) << "the program did not end";
        EXPECT_EQ(status, 128 + SIGPIPE);
        EXPECT_EQ(testing::folderContents(temporary), (std::map<std::string, std::string>{}));
    }
}

// The copy's folder was removed by its path: once the temporary folder had
// been moved away, the removal emptied whatever folder then stood at that
// path (here another of the copy's name, holding a user's files) and left the
// copy. The copy's own folder goes, wherever it now is, and nothing else.
TEST(EvidenceDatabaseCopyTest, ACopyIsRemovedWhereItIsAndNothingAtThePathItWasMadeAt)
{
    testing::TemporaryDirectory root;
    const fs::path temporary = root / "temporary";
    fs::create_directory(temporary);
    const fs::path source = testing::putFile(root / "calls.sqlite", std::string(4096, 'd'));
    const char* const previous = ::getenv("TMPDIR");
    const std::optional<std::string> previousTemporary = previous ? std::optional<std::string>(previous) : std::nullopt;
    ASSERT_EQ(::setenv("TMPDIR", temporary.c_str(), 1), 0);
    std::optional<EvidenceDatabaseCopy> copy;
    try {
        copy.emplace(source);
    } catch (const std::exception& error) {
        ADD_FAILURE() << error.what();
    }
    if (previousTemporary)
        ::setenv("TMPDIR", previousTemporary->c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    ASSERT_TRUE(copy);
    const fs::path folderName = copy->file().parent_path().filename();
    fs::rename(temporary, root / "moved");
    fs::create_directories(temporary / folderName);
    testing::putFile(temporary / folderName / "calls.sqlite", "the user's own");
    testing::putFile(temporary / folderName / "notes.txt", "the user's notes");
    const auto placedBefore = testing::folderContents(temporary);

    copy.reset();

    EXPECT_EQ(testing::folderContents(temporary), placedBefore);
    EXPECT_EQ(testing::folderContents(root / "moved"), (std::map<std::string, std::string>{}));
}

} // namespace
} // namespace quarn
