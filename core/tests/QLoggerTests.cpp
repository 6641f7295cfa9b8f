/*
 * Drives the logger through a redirected folder and a settable clock, then compares the resulting
 * files with exact expected text. The fixture sets up both before each test and undoes them
 * afterwards. The logger's switches are static and so shared by all tests in the process, which is
 * why the fixture sets them anew every time. A log call may return before its line is on disk, so
 * tests in this process call waitUntilWritten before they look at the folder. System log records
 * are checked through a capture object, and writing at process end through a separate program.
 */
#include "core/Utils/QLogger.h"

#include "core/tests/DateTestSupport.h"
#include "core/tests/SystemLogCapture.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <syslog.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>

namespace fs = std::filesystem;
using quarn::Date;
using quarn::QLogger;
using quarn::testing::SystemLogCapture;
using quarn::testing::SystemLogRecord;
using quarn::test::utcDate;
using Level = QLogger::LogLevel;

namespace {

// A file that cannot be opened reads as an empty string, so a missing log shows up as a text
// mismatch and not as an exception. Binary mode keeps the bytes as written.
std::string contentOf(const fs::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

class QLoggerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This switch governs the file output and the next one the system log. Setting both here
        // makes each test start with files on and the system log off, whatever the previous test
        // left behind.
        QLogger::setDebugModeEnabled(true);
        QLogger::setLogInProduction(false);
        // The lambda reads the member on each call, so setNow takes effect without another
        // redirect. It also refers to this fixture, so the logger must not call it once the
        // fixture is gone.
        QLogger::redirectForTesting(logFolder, [this] { return Date(Date::duration(now.load())); });
    }

    void TearDown() override
    {
        // Runs while the fixture's members still exist, because the clock given in SetUp refers to
        // them.
        QLogger::redirectForTesting({});
        QLogger::setDebugModeEnabled(true);
    }

    void setNow(Date date) { now.store(date.time_since_epoch().count()); }

    // Logs, then waits for the line to reach the disk.
    void logNow(std::string_view message, Level level = Level::info)
    {
        QLogger::log(message, level);
        QLogger::waitUntilWritten();
    }

    // directory_iterator throws when the folder does not exist, so call this only after a line has
    // been written. The set makes the comparison independent of the directory's own order.
    std::set<std::string> fileNames() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(logFolder))
            names.insert(entry.path().filename().string());
        return names;
    }

    // Declaration order matters here: logFolder is built from temporary and firstFile from
    // logFolder. With the zone fixed to UTC, local stamps equal the times given to utcDate.
    quarn::test::ScopedSystemTimeZone utcZone{"UTC"};
    quarn::testing::TemporaryDirectory temporary;
    // Only the path is formed here. The folder stays absent until the logger makes it, which the
    // tests that expect no output rely on.
    fs::path logFolder = temporary / "QuarnDebugLogs";
    // The clock starts at 14:03:22.517. The file name drops the 517 milliseconds and has hyphens
    // for the colons, while the stamps in the file keep both.
    std::atomic<Date::rep> now{utcDate(2024, 5, 1, 14, 3, 22, 517).time_since_epoch().count()};
    const fs::path firstFile = logFolder / "quarn_2024-05-01T14-03-22.log";
};

TEST_F(QLoggerTest, NamesTheFileAfterTheFirstLineAndStampsEachLineWhenWritten)
{
    logNow("first");
    setNow(utcDate(2024, 5, 2, 0, 0, 1, 4)); // past midnight: the name stays
    logNow("second");

    EXPECT_EQ(fileNames(), std::set<std::string>{"quarn_2024-05-01T14-03-22.log"});
    EXPECT_EQ(contentOf(firstFile), "[2024-05-01 14:03:22.517] [INFO] first\n"
                                    "[2024-05-02 00:00:01.004] [INFO] second\n");
}

TEST_F(QLoggerTest, UsesTheLocalTimeZoneForNameAndStamps)
{
    // Kolkata is five and a half hours ahead of UTC, so 14:03:22 becomes 19:33:22 in the file name
    // as well as in the stamp.
    quarn::test::ScopedSystemTimeZone kolkata("Asia/Kolkata");
    logNow("local");

    EXPECT_EQ(contentOf(logFolder / "quarn_2024-05-01T19-33-22.log"), "[2024-05-01 19:33:22.517] [INFO] local\n");
}

TEST_F(QLoggerTest, WritesTheLevelTextOfEachLevel)
{
    struct Case {
        Level level;
        const char* line;
    };
    // The text for a warning is FAULT, not WARNING.
    const Case cases[] = {
        {Level::info, "[2024-05-01 14:03:22.517] [INFO] message\n"},
        {Level::warning, "[2024-05-01 14:03:22.517] [FAULT] message\n"},
        {Level::error, "[2024-05-01 14:03:22.517] [ERROR] message\n"},
        {Level::debug, "[2024-05-01 14:03:22.517] [DEBUG] message\n"},
    };
    for (const auto& testCase : cases) {
        // Starts each case without a file. The clock stands still, so the name is the same each
        // time and the file must hold just the one line.
        fs::remove_all(logFolder);
        logNow("message", testCase.level);
        EXPECT_EQ(contentOf(firstFile), testCase.line);
    }
}

TEST_F(QLoggerTest, LevelNoneWritesNothingAndCreatesNoFolder)
{
    // Turned on so that the level alone, and not a closed switch, has to hold the message back.
    QLogger::setLogInProduction(true);
    logNow("nothing", Level::none);
    QLogger::logE("nothing either", Level::none);
    QLogger::waitUntilWritten();
    QLogger::setLogInProduction(false);

    EXPECT_FALSE(fs::exists(logFolder));
}

TEST_F(QLoggerTest, FileSwitchOffCreatesNoFolder)
{
    QLogger::setDebugModeEnabled(false);
    logNow("not written", Level::error);

    EXPECT_FALSE(fs::exists(logFolder));
}

TEST_F(QLoggerTest, WritesAMultiLineMessageUnchangedUnderOneStamp)
{
    // The "%s" must come out as text, which shows that the message is not used as a format string.
    logNow("line one\nline two\n\ttabbed %s", Level::error);

    EXPECT_EQ(contentOf(firstFile), "[2024-05-01 14:03:22.517] [ERROR] line one\nline two\n\ttabbed %s\n");
}

TEST_F(QLoggerTest, KeepsTheOrderOfLinesFromOneThread)
{
    std::string expected;
    for (int index = 0; index < 200; ++index) {
        QLogger::log(std::to_string(index), Level::debug);
        expected += "[2024-05-01 14:03:22.517] [DEBUG] " + std::to_string(index) + "\n";
    }
    // One wait covers all 200 queued lines.
    QLogger::waitUntilWritten();

    EXPECT_EQ(contentOf(firstFile), expected);
}

TEST_F(QLoggerTest, RotatesOnlyAFileLargerThanTenMebibytes)
{
    struct Case {
        std::uintmax_t size;
        bool rotates;
    };
    // Ten mebibytes are 10 * 1024 * 1024 = 10,485,760 bytes. A file of exactly that size is kept,
    // and one byte more makes it rotate.
    const Case cases[] = {{10'485'760, false}, {10'485'761, true}};
    // Rotation puts the time of rotation before the extension of the old file, and logging goes on
    // under the first name.
    const fs::path rotatedFile = logFolder / "quarn_2024-05-01T14-03-22.2024-05-01T16-40-09.log";
    const std::string nextLine = "[2024-05-01 16:40:09.000] [INFO] next\n";

    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.size);
        fs::remove_all(logFolder);
        setNow(utcDate(2024, 5, 1, 14, 3, 22, 517));
        logNow("first");
        // Pads the file to the wanted size without logging megabytes of text. The size counts as
        // it stands before the next line is added.
        fs::resize_file(firstFile, testCase.size);
        setNow(utcDate(2024, 5, 1, 16, 40, 9));
        logNow("next");

        if (testCase.rotates) {
            EXPECT_EQ(contentOf(firstFile), nextLine);
            ASSERT_TRUE(fs::exists(rotatedFile));
            EXPECT_EQ(fs::file_size(rotatedFile), testCase.size);
        } else {
            EXPECT_FALSE(fs::exists(rotatedFile));
            // The kept file grows by the 38 bytes of the new line, from 10,485,760 to 10,485,798.
            EXPECT_EQ(fs::file_size(firstFile), testCase.size + nextLine.size());
        }
    }
}

TEST_F(QLoggerTest, SecondRotationInTheSameSecondAppendsAndRetriesLater)
{
    logNow("first");
    const fs::path rotatedFile = logFolder / "quarn_2024-05-01T14-03-22.2024-05-01T14-03-22.log";
    // Takes the name that a rotation at 14:03:22 would use. The temporary stream closes at the end
    // of the statement, so the text is on disk before the next line is logged.
    std::ofstream(rotatedFile) << "earlier rotation\n";
    fs::resize_file(firstFile, QLogger::rotationThreshold + 1);

    // With the name taken, the earlier file stays untouched and the line goes to the end of the
    // oversized one.
    logNow("appended");
    EXPECT_EQ(contentOf(rotatedFile), "earlier rotation\n");
    EXPECT_EQ(fs::file_size(firstFile), QLogger::rotationThreshold + 1 + std::string_view("[2024-05-01 14:03:22.517] [INFO] appended\n").size());

    // One second later the name ends in 14-03-23 and is free, so the postponed rotation goes
    // ahead.
    setNow(utcDate(2024, 5, 1, 14, 3, 23));
    logNow("fresh");
    EXPECT_EQ(contentOf(firstFile), "[2024-05-01 14:03:23.000] [INFO] fresh\n");
    EXPECT_TRUE(fs::exists(logFolder / "quarn_2024-05-01T14-03-22.2024-05-01T14-03-23.log"));
}

TEST_F(QLoggerTest, RecreatesAFileRemovedBetweenLines)
{
    logNow("first");
    fs::remove(firstFile);
    logNow("again");

    EXPECT_EQ(contentOf(firstFile), "[2024-05-01 14:03:22.517] [INFO] again\n");
}

TEST_F(QLoggerTest, AnUnwritableFolderLosesLinesSilently)
{
    fs::create_directories(logFolder.parent_path());
    // A regular file in the folder's place keeps the folder from being made. The line is lost, but
    // neither the log call nor the wait may throw or hang.
    std::ofstream(logFolder) << "a file where the folder should be";
    logNow("lost");

    EXPECT_EQ(contentOf(logFolder), "a file where the folder should be");
}

TEST_F(QLoggerTest, LogEPrintsTheFileNameLineAndFunctionBeforeTheValue)
{
    // Must stay directly above the logE call, since the logged number is that of the calling line.
    const unsigned line = __LINE__ + 1;
    QLogger::logE(QLogger::LogError::someError, Level::warning);
    QLogger::waitUntilWritten();

    const std::string content = contentOf(firstFile);
    const std::string prefix = "[2024-05-01 14:03:22.517] [FAULT] [QLoggerTests.cpp] [Line: " + std::to_string(line)
        + "] [Function: ";
    // rfind with position 0 looks only at the start of the text, so this is a test for a prefix.
    EXPECT_EQ(content.rfind(prefix, 0), 0u) << content;
    EXPECT_TRUE(content.ends_with("[Function: TestBody()] \n--\nsomeError\n")) << content;
}

// A record reaches the system log only while its switch is on, with the
// level's type, the category's prefix and the message as it stands (the
// format is "%s", so a "%" in the message is text).
TEST_F(QLoggerTest, SystemLogRecordsFollowTheirSwitchWithTypePrefixAndSubsystem)
{
    SystemLogCapture systemLog;
    QLogger::log("while off", Level::error);
    EXPECT_TRUE(systemLog.records().empty());

    QLogger::setLogInProduction(true);
    struct Case {
        Level level;
        int priority;
    };
    // The test program has no application bundle, so no bundle identifier.
    const std::string subsystem = "com.QLogger";
    // A warning goes out as LOG_CRIT, which syslog ranks as more severe than the LOG_ERR of an
    // error.
    for (const Case& c : {Case{Level::info, LOG_INFO}, Case{Level::warning, LOG_CRIT}, Case{Level::error, LOG_ERR},
                          Case{Level::debug, LOG_DEBUG}}) {
        systemLog.clear();
        QLogger::log("100% %s %n done", c.level);
        EXPECT_EQ(systemLog.records(),
                  (std::vector<SystemLogRecord>{{subsystem, c.priority, "[QLogger] 100% %s %n done"}}));
    }
    systemLog.clear();
    QLogger::log("nothing", Level::none);
    QLogger::setLogInProduction(false);
    QLogger::log("off again", Level::info);
    EXPECT_TRUE(systemLog.records().empty());
}

TEST_F(QLoggerTest, ExampleWritesItsFixedSequence)
{
    QLogger::example();
    QLogger::waitUntilWritten();

    const std::string content = contentOf(firstFile);
    const std::string stamp = "[2024-05-01 14:03:22.517] ";
    // The prefix stops before the line number, so edits that move lines in QLogger.cpp do not
    // break the test.
    EXPECT_EQ(content.rfind(stamp + "[INFO] Info log\n" + stamp + "[FAULT] Warning log\n" + stamp
                                + "[ERROR] Error log\n" + stamp + "[DEBUG] Debug log\n" + stamp + "[INFO] [QLogger.cpp] [Line: ",
                            0),
              0u)
        << content;
    EXPECT_TRUE(content.ends_with("[Function: example()] \n--\nsomeError\n" + stamp + "[INFO] example()\n"))
        << content;
}

} // namespace

// Writing at exit can only be seen from outside, so a probe program logs 5000 lines and ends. All
// of them must then be in a single file, with 4999 as the last number because counting starts at
// 0.
TEST(QLoggerAtExit, WritesEveryQueuedLineWhenTheProcessEndsRightAfterLogging)
{
    quarn::testing::TemporaryDirectory temporary;
    const int lines = 5000;
    const std::string command = std::string("'") + QUARN_LOGGER_EXIT_PROBE + "' '" + temporary.path().string() + "' "
        + std::to_string(lines);

    ASSERT_EQ(std::system(command.c_str()), 0);

    std::vector<fs::path> files(fs::directory_iterator(temporary.path()), fs::directory_iterator());
    ASSERT_EQ(files.size(), 1u);
    const std::string content = contentOf(files.front());
    EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), lines);
    EXPECT_NE(content.find("] [INFO] line 4999\n"), std::string::npos);
}
