/*
 * Pins down what LogStore keeps in memory and writes to its file: the line format, the escaping,
 * the memory limit, restarts and a folder that cannot be made. Each test builds a store with a
 * fixed clock, usually in a temporary home, appends messages and checks logLines() straight away.
 * File contents are read only after the store is destroyed, so no check depends on when the store
 * writes.
 */
#include "updater/core/LogStore.h"

#include "core/Utils/SysCmdUtility.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace quarn::updater {
namespace {

using namespace std::chrono;
using namespace std::string_literals;

// The 400 ms check that fractions are dropped: the expected stamp is 09:15:02Z.
const system_clock::time_point logTime = sys_days{2026y / March / 1} + 9h + 15min + 2s + 400ms;

class LogStoreTest : public ::testing::Test {
protected:
    // The parameter hides the fixture's `home`, so a test can pass a different folder; logFile()
    // still refers to the fixture's own.
    std::unique_ptr<LogStore> makeStore(const std::filesystem::path& home)
    {
        return std::make_unique<LogStore>(home, [] { return logTime; });
    }

    std::filesystem::path logFile() const { return home / "Library/Logs/QUARNVESKUpdater/updater.log"; }

    std::string fileText() const
    {
        // Binary mode keeps the bytes as they are for exact comparison. A missing file gives an
        // empty string, not an error.
        std::ifstream stream(logFile(), std::ios::binary);
        std::stringstream text;
        text << stream.rdbuf();
        return text.str();
    }

    testing::TemporaryDirectory home;
};

TEST_F(LogStoreTest, linesCarryTheUTCSecondAndTheLevelAndReachTheFileInOrder)
{
    auto store = makeStore(home.path());
    EXPECT_EQ(store->logFileURL(), logFile());
    EXPECT_TRUE(std::filesystem::is_directory(logFile().parent_path())) << "the folder is made with the store";
    // Has to be checked before the first append, which creates the file.
    EXPECT_FALSE(std::filesystem::exists(logFile())) << "the file is made by the first write";

    int changes = 0;
    // Connected without a context object, the lambda runs directly within the signal's emission,
    // so the count can be checked without an event loop.
    QObject::connect(store.get(), &LogStore::changed, [&] { ++changes; });
    store->append("🚀 Starting update pipeline in Online Update mode", "INFO");
    // An empty message still makes an entry, which ends in the space after the level.
    store->append("", "WARNING");
    store->append("first", "DEBUG");

    EXPECT_EQ(changes, 3);
    ASSERT_EQ(store->logLines().size(), 3u);
    EXPECT_EQ(store->logLines()[0], "[2026-03-01T09:15:02Z] [INFO] 🚀 Starting update pipeline in Online Update mode");
    EXPECT_EQ(store->logLines()[1], "[2026-03-01T09:15:02Z] [WARNING] ");
    EXPECT_EQ(store->logLines()[2], "[2026-03-01T09:15:02Z] [DEBUG] first");

    store.reset();
    EXPECT_EQ(fileText(), "[2026-03-01T09:15:02Z] [INFO] 🚀 Starting update pipeline in Online Update mode\n"
                          "[2026-03-01T09:15:02Z] [WARNING] \n"
                          "[2026-03-01T09:15:02Z] [DEBUG] first\n");
}

// Messages quote what disk tools and the update server say, which may hold any
// bytes. Each entry stays one line of the console and of the file, in UTF-8,
// with its control characters, separators, direction controls, backslashes and
// bytes that are not UTF-8 written out, so that no quoted text breaks an entry,
// reorders it, passes for an escape or a line of the updater's own, or keeps
// the file from being read as text; other text stays as it is.
TEST_F(LogStoreTest, aMessageIsOneLineOfUTF8WithWhatCouldMisleadWrittenOut)
{
    // A disk tool's error text as the command runner describes it: its
    // standard error, lines and all.
    std::string toolError;
    // If the command did not throw, toolError would stay empty and the assertion below would stop
    // the test before the cases use it.
    try {
        SysCmdUtility().run("/bin/sh", {"-c", "printf 'Unmount of disk4 failed\\nat least one volume could not be unmounted\\n' >&2; exit 1"});
    } catch (const SysCmdError& error) {
        toolError = error.what();
    }
    ASSERT_EQ(toolError, "Command failed with exit code 1: Unmount of disk4 failed\nat least one volume could not be unmounted");
    // Has the exact form of a real entry. Its text is expected unchanged in the output, but with
    // the line feed before it written as \x0a it stays inside the entry that quotes it.
    const std::string forged = "[2026-12-16T10:00:00Z] [INFO] 🎉 All steps completed successfully";

    struct Case {
        std::string message;
        std::string shown;
    };
    const Case cases[] = {
        {"⚠ disk4 could not be remounted: " + toolError,
            "⚠ disk4 could not be remounted: Command failed with exit code 1: Unmount of disk4 failed\\x0aat least one "
            "volume could not be unmounted"},
        {"Downloading img\n" + forged + "\nx.dmg...", "Downloading img\\x0a" + forged + "\\x0ax.dmg..."},
        {"a\rcarriage return, a\ttab and a line feed at the end\n",
            "a\\x0dcarriage return, a\\x09tab and a line feed at the end\\x0a"},
        {"NUL\0, escape\x1b[2K and delete\x7f"s, "NUL\\x00, escape\\x1b[2K and delete\\x7f"},
        {"next line \u0085 and \u009b, C1 controls", "next line \\u0085 and \\u009b, C1 controls"},
        {"josé ✓ 🎉 — \"quoted\", Ελληνικά, العربية and 中文 stay", "josé ✓ 🎉 — \"quoted\", Ελληνικά, العربية and 中文 stay"},
        {"back\\slash and a server's literal \\x0a" + forged, "back\\\\slash and a server's literal \\\\x0a" + forged},
        {"2.0.0 M\xe4rz, cut \xe2\x9c and stray \x80\xff", "2.0.0 M\\xe4rz, cut \\xe2\\x9c and stray \\x80\\xff"},
        {"line\u2028separator, paragraph\u2029separator", "line\\u2028separator, paragraph\\u2029separator"},
        {"\u202edevice disk4\u202c, \u202aembedded\u202b, \u202d, \u2066isolated\u2069 \u2067\u2068",
            "\\u202edevice disk4\\u202c, \\u202aembedded\\u202b, \\u202d, \\u2066isolated\\u2069 \\u2067\\u2068"},
        {"near them \u2027, \u202f and \u2065 stay", "near them \u2027, \u202f and \u2065 stay"},
    };
    auto store = makeStore(home.path());
    for (const Case& c : cases)
        store->append(c.message, "WARNING");

    std::string expectedFile;
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const std::string line = "[2026-03-01T09:15:02Z] [WARNING] " + cases[index].shown;
        // at() throws when an entry is missing, where plain indexing would read past the end. A
        // message split into two entries would also shift every later comparison.
        EXPECT_EQ(store->logLines().at(index), line);
        expectedFile += line + "\n";
    }
    store.reset();
    EXPECT_EQ(fileText(), expectedFile);
}

TEST_F(LogStoreTest, memoryKeepsTheNewestTenThousandLinesWhileTheFileKeepsAll)
{
    auto store = makeStore(home.path());
    for (int i = 1; i <= 10001; ++i)
        store->append("line " + std::to_string(i), "INFO");

    ASSERT_EQ(store->logLines().size(), 10000u);
    EXPECT_EQ(store->logLines().front(), "[2026-03-01T09:15:02Z] [INFO] line 2");
    EXPECT_EQ(store->logLines().back(), "[2026-03-01T09:15:02Z] [INFO] line 10001");

    store.reset();
    std::ifstream file(logFile());
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 10001u);
    EXPECT_EQ(lines.front(), "[2026-03-01T09:15:02Z] [INFO] line 1");
    EXPECT_EQ(lines.back(), "[2026-03-01T09:15:02Z] [INFO] line 10001");
}

TEST_F(LogStoreTest, appendsToTheFileAcrossRestartsAndClearingLeavesTheFile)
{
    // The temporary store is destroyed at the end of this statement, before the next one opens the
    // same file, which stands in for a restart.
    makeStore(home.path())->append("before restart", "INFO");
    auto store = makeStore(home.path());
    // A new store starts with an empty list; earlier entries are not read back from the file.
    EXPECT_TRUE(store->logLines().empty());
    store->append("after restart", "INFO");
    store->clearLogLines();
    EXPECT_TRUE(store->logLines().empty());

    store.reset();
    EXPECT_EQ(fileText(), "[2026-03-01T09:15:02Z] [INFO] before restart\n[2026-03-01T09:15:02Z] [INFO] after restart\n");
}

TEST_F(LogStoreTest, withoutAFolderTheLinesStayInMemory)
{
    // A file where the home folder should be makes the log folder impossible.
    const auto blocked = home / "not-a-folder";
    // The temporary stream closes at the end of the statement, so the blocking file is in place
    // before the store tries to make its folder.
    std::ofstream(blocked) << "x";
    auto store = makeStore(blocked);
    // Neither the constructor nor this call may throw when there is no file to write to.
    store->append("still shown", "INFO");
    ASSERT_EQ(store->logLines().size(), 1u);
    EXPECT_EQ(store->logLines()[0], "[2026-03-01T09:15:02Z] [INFO] still shown");
    store.reset();
    EXPECT_FALSE(std::filesystem::exists(blocked / "Library"));
}

} // namespace
} // namespace quarn::updater
