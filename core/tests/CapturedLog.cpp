#include "core/tests/CapturedLog.h"

#include "core/Utils/QLogger.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace quarn::testing {
namespace {

class LogFolderEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        folder_ = std::make_unique<TemporaryDirectory>();
        QLogger::redirectForTesting(folder_->path());
    }

    // Nothing may be left on the logger's queue when the program ends.
    void TearDown() override
    {
        QLogger::waitUntilWritten();
        QLogger::redirectForTesting({});
        folder_.reset();
    }

    std::string text() const
    {
        QLogger::waitUntilWritten();
        // In the order written, so that what a test logs follows what came before
        // it: the files rotated away ("<name>.<rotation time>.log") by their
        // times, then the file being written ("<name>.log").
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder_->path()))
            files.push_back(entry.path());
        std::ranges::sort(files);
        std::string all;
        for (const auto& path : files) {
            std::ifstream file(path);
            std::stringstream content;
            content << file.rdbuf();
            all += content.str();
        }
        return all;
    }

private:
    std::unique_ptr<TemporaryDirectory> folder_;
};

LogFolderEnvironment* const environment =
    static_cast<LogFolderEnvironment*>(::testing::AddGlobalTestEnvironment(new LogFolderEnvironment));

} // namespace

std::string capturedLog()
{
    return environment->text();
}

} // namespace quarn::testing
