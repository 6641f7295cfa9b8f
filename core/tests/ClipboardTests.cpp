/*
 * Checks that copied text reaches the installed writer, and that without one it is dropped and a
 * fault is logged.
 */
#include "core/Utils/Utils.h"

#include "core/Utils/QLogger.h"
#include "core/tests/CapturedLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarn {
namespace {

TEST(UtilsCopyToClipboard, GoesThroughTheInstalledWriterOrLogsWithoutOne)
{
    std::vector<std::string> copied;
    Utils::setClipboardWriter([&copied](const std::string& text) { copied.push_back(text); });
    Utils::copyToClipboard("quarn_2026-12-14.log");
    EXPECT_EQ(copied, std::vector<std::string>{"quarn_2026-12-14.log"});

    // The writer refers to the local vector, so it must be taken out before the test returns.
    Utils::setClipboardWriter({});
    Utils::copyToClipboard("lost");
    // Pending messages must be out before the log is searched.
    QLogger::waitUntilWritten();
    EXPECT_EQ(copied.size(), 1u);
    EXPECT_NE(testing::capturedLog().find("[FAULT] [Utils] No clipboard to copy to: nothing copied"),
              std::string::npos);
}

} // namespace
} // namespace quarn
