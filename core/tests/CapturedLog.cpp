#include "core/tests/CapturedLog.h"

#include "core/Utils/QLogger.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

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
        std::string all;
        for (const auto& entry : std::filesystem::directory_iterator(folder_->path())) {
            std::ifstream file(entry.path());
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
