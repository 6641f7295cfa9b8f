#include "testing/DisplayTestMain.h"

#include "platform/ThreadsAtExit.h"
#include "testing/AnotherAccount.h"
#include "testing/LeftBehind.h"
#include "testing/TestRunFolder.h"
#include "testing/VirtualDisplay.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

namespace quarn::testing {
namespace {

// Fails the set-up of the whole run, so that no test is made, saying why.
class FailedSetUp : public ::testing::Environment {
public:
    explicit FailedSetUp(std::string why) : why_(std::move(why)) {}
    void SetUp() override { FAIL() << why_; }

private:
    std::string why_;
};

// Fails each test, unmade, saying why.
class FailedTests : public ::testing::EmptyTestEventListener {
public:
    explicit FailedTests(std::string why) : why_(std::move(why)) {}
    void OnTestStart(const ::testing::TestInfo&) override { ADD_FAILURE() << why_; }

private:
    std::string why_;
};

void failEveryTestBecause(const std::string& why)
{
    ::testing::AddGlobalTestEnvironment(new FailedSetUp(why));
    ::testing::UnitTest::GetInstance()->listeners().Append(new FailedTests(why));
}

} // namespace

int runTestsOnAVirtualDisplay(int argc, char** argv, const std::function<void(const std::filesystem::path&)>& prepare,
                              const DisplaySetup& setup)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();

    platform::awaitOtherThreadsAtExit();
    const TestRunFolder run;
    letAnotherAccountReadTheLeakSuppressions();
    if (prepare)
        prepare(run.path());
    // The file dialog's settings, its last folder among them, stay in the
    // run's folder, out of the home folder and of the next run.
    ::setenv("XDG_CONFIG_HOME", (run.path() / "settings").c_str(), 1);
    std::optional<VirtualDisplay> display;
    try {
        display.emplace(setup);
    } catch (const std::runtime_error& failure) {
        failEveryTestBecause(std::string("no test can run: ") + failure.what());
        return RUN_ALL_TESTS();
    }
    QApplication application(argc, argv);
    failTestsThatLeaveSomethingBehind();
    return RUN_ALL_TESTS();
}

} // namespace quarn::testing
