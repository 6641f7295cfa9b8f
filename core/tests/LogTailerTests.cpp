/*
 * Drives a log tailer through file rewrites and checks which lines it reports. Most tests inject a
 * hand-fired timer: a test writes the file, fires one tick on the timer's thread, waits for it to
 * finish and then reads the lines collected by the callback. The last test uses the tailer's
 * default timer instead. The log is also searched for the messages that starting, stopping and
 * failed reads leave.
 */
#include "core/Services/LogTailer.h"
#include "core/tests/CapturedLog.h"
#include "testing/FileContent.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace quarn {
namespace {

namespace fs = std::filesystem;
using namespace quarn::testing;
using Lines = std::vector<std::string>;

// A timer that ticks only when the test fires it, on the timer's own thread.
class ManualTimer {
public:
    LogTailer::Timer timer()
    {
        // The returned function captures this object, so the ManualTimer must outlive every tailer
        // that runs it.
        return [this](std::chrono::nanoseconds interval, std::stop_token stop, const std::function<void()>& tick) {
            std::unique_lock lock(mutex_);
            ++running_;
            intervals_.push_back(interval);
            changed_.notify_all();
            // Waiting ends for a requested tick or a stop. A stop with nothing requested makes the
            // predicate false and leaves the loop; a tick already requested still runs.
            while (changed_.wait(lock, stop, [this] { return requested_ > done_; })) {
                // The tick runs unlocked, so other threads can use this object meanwhile. Counting
                // it done only afterwards is what lets fire() return after the callbacks have
                // finished.
                lock.unlock();
                tick();
                lock.lock();
                ++done_;
                changed_.notify_all();
            }
            --running_;
            changed_.notify_all();
        };
    }

    // Runs one tick and waits for it.
    void fire()
    {
        // Needs a running timer: without one nothing raises done_, and this wait has no time
        // limit.
        std::unique_lock lock(mutex_);
        ++requested_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return done_ == requested_; });
    }

    // Waits until `count` timers run; whether they did within a generous bound.
    bool running(int count)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return running_ == count; });
    }

    std::vector<std::chrono::nanoseconds> intervals()
    {
        const std::lock_guard lock(mutex_);
        return intervals_;
    }

private:
    std::mutex mutex_;
    // The _any variant is needed because std::condition_variable has no wait that takes a stop
    // token.
    std::condition_variable_any changed_;
    // A tick is due while requested_ exceeds done_; both only grow, and mutex_ guards them.
    int requested_ = 0;
    int done_ = 0;
    int running_ = 0;
    std::vector<std::chrono::nanoseconds> intervals_;
};

class LogTailerTest : public ::testing::Test {
protected:
    void start() { tailer.startPolling(file, 0.1, [this](const std::string& line) { reported.push_back(line); }); }

    // Writes the content and runs one tick; the lines that tick reported.
    Lines tickWith(std::string_view content)
    {
        // The file is written before the tick, and fire() returns only after it, so reported can
        // be read here without a lock of its own.
        putFile(file, content);
        reported.clear();
        timer.fire();
        return reported;
    }

    // Order matters: file is built from folder, and tailer from timer. Destruction runs in
    // reverse, so the tailer goes while its timer still exists.
    TemporaryDirectory folder;
    fs::path file = folder / "Progress.log";
    ManualTimer timer;
    LogTailer tailer{timer.timer()};
    Lines reported;
};

TEST_F(LogTailerTest, ReportsEachLineNotInThePreviousContent)
{
    start();
    // The interval is recorded on the timer's thread, so the test waits for that thread before
    // reading it.
    ASSERT_TRUE(timer.running(1));
    EXPECT_EQ(timer.intervals(), std::vector<std::chrono::nanoseconds>{std::chrono::milliseconds(100)});
    EXPECT_EQ(tickWith("x\n"), Lines{"x"});
    EXPECT_EQ(tickWith("x\na\nb\n"), (Lines{"a", "b"}));
    // An unterminated last line is reported as it stands, and again once it has grown, because
    // "half done" differs from "half".
    EXPECT_EQ(tickWith("x\na\nb\nhalf"), Lines{"half"});
    EXPECT_EQ(tickWith("x\na\nb\nhalf done\n"), Lines{"half done"});
    // Comparison is with the previous content, not within the new one: both "new" lines are
    // reported, while blank lines are dropped.
    EXPECT_EQ(tickWith("x\na\nb\nhalf done\n\n\nx\nnew\nnew\n"), (Lines{"new", "new"})) << "x was seen before";
    EXPECT_EQ(tickWith("b\nrewritten\n"), Lines{"rewritten"});
    EXPECT_EQ(tickWith("b\nrewritten\n"), Lines{});
    EXPECT_NE(capturedLog().find("🔍 LogTailer: Watching file " + file.string()), std::string::npos);
    EXPECT_NE(capturedLog().find("⚠️ LogTailer: Noting new"), std::string::npos);
}

TEST_F(LogTailerTest, LinesEndOnlyAtALoneLineFeed)
{
    // A line feed after a carriage return does not split, so the whole text comes back as one
    // line, its endings included.
    EXPECT_EQ(LogTailer::lines("one\r\ntwo\r\n"), Lines{"one\r\ntwo\r\n"});
    EXPECT_EQ(LogTailer::lines("\n\na\n\nb"), (Lines{"a", "b"}));
    EXPECT_EQ(LogTailer::lines("\r\n"), Lines{"\r\n"});
    EXPECT_EQ(LogTailer::lines(""), Lines{});
}

TEST_F(LogTailerTest, UnreadableContentIsLoggedAndRetried)
{
    start();
    timer.fire(); // no file yet
    EXPECT_TRUE(reported.empty());
    EXPECT_NE(capturedLog().find("❌ LogTailer error: "), std::string::npos);
    // The byte 0xFF never occurs in UTF-8, so this content cannot be decoded.
    EXPECT_EQ(tickWith("bad \xFF\n"), Lines{});
    EXPECT_NE(capturedLog().find("⚠️ LogTailer: Failed to decode file"), std::string::npos);
    EXPECT_EQ(tickWith("good\n"), Lines{"good"});
}

TEST_F(LogTailerTest, OnlyOneTimerRunsAndStoppingOrReleasingEndsIt)
{
    start();
    start(); // replaces the first timer, which stops
    EXPECT_TRUE(timer.running(1));
    EXPECT_EQ(tickWith("a\n"), Lines{"a"});
    tailer.stop();
    EXPECT_TRUE(timer.running(0));
    EXPECT_NE(capturedLog().find("🛑 LogTailer: Stopping"), std::string::npos);

    start(); // compares with the content seen before the stop
    EXPECT_EQ(tickWith("a\nb\n"), Lines{"b"});
    {
        // A second tailer shares the manual timer, raising the count to two; leaving the block
        // must bring it back to one without a call to stop().
        LogTailer released(timer.timer());
        released.startPolling(file, 0.1, [](const std::string&) {});
        EXPECT_TRUE(timer.running(2));
    }
    EXPECT_TRUE(timer.running(1));
}

TEST_F(LogTailerTest, StoppingAfterALastReadReportsWhatTheWriterLeftBehind)
{
    start();
    EXPECT_EQ(tickWith("a\n"), Lines{"a"});
    putFile(file, "a\nlast\n"); // written after the last tick
    reported.clear();
    // No tick is fired after the write above, so "last" can only come from the read made by this
    // call.
    tailer.stopAfterLastRead();
    EXPECT_TRUE(timer.running(0));
    EXPECT_EQ(reported, Lines{"last"});
}

TEST(LogTailerSteadyTimerTest, TicksAtOnceOnItsOwnThread)
{
    TemporaryDirectory folder;
    putFile(folder / "Progress.log", "started\n");
    std::mutex mutex;
    std::condition_variable reported;
    Lines lines;
    // Declared after the mutex, condition and lines its callback uses, so it is destroyed before
    // them.
    LogTailer tailer;
    tailer.startPolling(folder / "Progress.log", 3600, [&](const std::string& line) {
        const std::lock_guard lock(mutex);
        lines.push_back(line);
        reported.notify_all();
    });
    std::unique_lock lock(mutex);
    reported.wait(lock, [&] { return !lines.empty(); }); // the first tick does not wait an hour
    EXPECT_EQ(lines, Lines{"started"});
}

} // namespace
} // namespace quarn
