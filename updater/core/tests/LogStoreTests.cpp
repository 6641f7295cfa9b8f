#include "updater/core/LogStore.h"

#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace quarn::updater {
namespace {

using namespace std::chrono;

const system_clock::time_point logTime = sys_days{2026y / March / 1} + 9h + 15min + 2s + 400ms;

class LogStoreTest : public ::testing::Test {
protected:
    std::unique_ptr<LogStore> makeStore(const std::filesystem::path& home)
    {
        return std::make_unique<LogStore>(home, [] { return logTime; });
    }

    std::filesystem::path logFile() const { return home / "Library/Logs/QUARNVESKUpdater/updater.log"; }

    std::string fileText() const
    {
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
    EXPECT_FALSE(std::filesystem::exists(logFile())) << "the file is made by the first write";

    int changes = 0;
    QObject::connect(store.get(), &LogStore::changed, [&] { ++changes; });
    store->append("🚀 Starting update pipeline in Online Update mode", "INFO");
    store->append("", "WARNING");
    store->append("first\nsecond", "DEBUG");

    EXPECT_EQ(changes, 3);
    ASSERT_EQ(store->logLines().size(), 3u);
    EXPECT_EQ(store->logLines()[0], "[2026-03-01T09:15:02Z] [INFO] 🚀 Starting update pipeline in Online Update mode");
    EXPECT_EQ(store->logLines()[1], "[2026-03-01T09:15:02Z] [WARNING] ");
    EXPECT_EQ(store->logLines()[2], "[2026-03-01T09:15:02Z] [DEBUG] first\nsecond");

    store.reset();
    EXPECT_EQ(fileText(), "[2026-03-01T09:15:02Z] [INFO] 🚀 Starting update pipeline in Online Update mode\n"
                          "[2026-03-01T09:15:02Z] [WARNING] \n"
                          "[2026-03-01T09:15:02Z] [DEBUG] first\nsecond\n");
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
    makeStore(home.path())->append("before restart", "INFO");
    auto store = makeStore(home.path());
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
    std::ofstream(blocked) << "x";
    auto store = makeStore(blocked);
    store->append("still shown", "INFO");
    ASSERT_EQ(store->logLines().size(), 1u);
    EXPECT_EQ(store->logLines()[0], "[2026-03-01T09:15:02Z] [INFO] still shown");
    store.reset();
    EXPECT_FALSE(std::filesystem::exists(blocked / "Library"));
}

} // namespace
} // namespace quarn::updater
