/*
 * Collects what the test program logs and offers small helpers for waiting and for making files. A
 * global test environment sends the log to a temporary folder for the whole run; takeLogLines then
 * returns what was added since its previous call, so a test that wants its own lines calls it once
 * beforehand to drop older ones.
 */
#include "designkit/DataViews/tests/FileBrowserTestSupport.h"

#include "core/Utils/QLogger.h"
#include "designkit/DataViews/FileBrowser/FileSystemViewModel.h"
#include "designkit/DataViews/tests/PreviewTestSupport.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace quarn::kit::testing {
namespace {

class LogFolder : public ::testing::Environment {
public:
    void SetUp() override
    {
        folder_ = std::make_unique<quarn::testing::TemporaryDirectory>();
        QLogger::redirectForTesting(folder_->path());
    }

    void TearDown() override
    {
        // Pending lines are written and the logger is turned away before the folder goes, since it
        // still points there until then.
        QLogger::waitUntilWritten();
        QLogger::redirectForTesting({});
        folder_.reset();
    }

    std::vector<std::string> takeNewLines()
    {
        QLogger::waitUntilWritten();
        std::vector<std::string> all;
        for (const auto& entry : std::filesystem::directory_iterator(folder_->path())) {
            std::ifstream file(entry.path());
            for (std::string line; std::getline(file, line);) {
                // "[time] [LEVEL] message" without the time.
                const auto levelStart = line.find("] [");
                if (levelStart == std::string::npos)
                    continue; // a continuation of a multi-line message
                // For "[t] [INFO] msg" the level starts at 5 and ends at 9, giving "INFO msg".
                const auto levelEnd = line.find("] ", levelStart + 3);
                all.push_back(line.substr(levelStart + 3, levelEnd - levelStart - 3) + " " +
                              line.substr(levelEnd + 2));
            }
        }
        // The files are read from the start each time; with 3 lines seen and 5 read, the last 2
        // are returned.
        std::vector<std::string> fresh(all.begin() + static_cast<std::ptrdiff_t>(std::min(seen_, all.size())),
                                       all.end());
        seen_ = all.size();
        return fresh;
    }

private:
    std::unique_ptr<quarn::testing::TemporaryDirectory> folder_;
    std::size_t seen_ = 0;
};

// googletest owns and deletes the object; registering it during static initialisation puts it in
// place before the tests run.
LogFolder* const logFolder = static_cast<LogFolder*>(::testing::AddGlobalTestEnvironment(new LogFolder));

} // namespace

std::vector<std::string> takeLogLines() { return logFolder->takeNewLines(); }

bool finishDiskReads(const FileSystemViewModel& model)
{
    return runUntil([&] { return !model.isReadingDisk(); });
}

void touch(const std::filesystem::path& file, std::size_t bytes)
{
    std::ofstream(file) << std::string(bytes, 'x');
}

} // namespace quarn::kit::testing
