// The end-to-end tests' main: a virtual X display of their own, so the
// updater's windows are real windows even on a machine without a screen, and
// one simulated Mac folder for the process, which the platform layer reads
// from QUARN_SIM_ROOT before anything else asks for it.
#include "platform/ThreadsAtExit.h"
#include "testing/LeftBehind.h"
#include "testing/TemporaryDirectory.h"
#include "testing/VirtualDisplay.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();

    quarn::platform::awaitOtherThreadsAtExit();
    quarn::testing::TemporaryDirectory folder;
    // Under a folder whose name is not ASCII, as a user's home folder may be.
    ::setenv("QUARN_SIM_ROOT", (folder.path() / "jos\xC3\xA9" / "mac").c_str(), 1);
    // The file dialog's settings, its last folder among them, stay in the
    // program's folder, out of the home folder and of the next run.
    ::setenv("XDG_CONFIG_HOME", (folder.path() / "settings").c_str(), 1);
    quarn::testing::VirtualDisplay display;
    QApplication application(argc, argv);
    quarn::testing::failTestsThatLeaveSomethingBehind();
    return RUN_ALL_TESTS();
}
