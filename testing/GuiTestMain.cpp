#include "platform/ThreadsAtExit.h"
#include "testing/LeftBehind.h"
#include "testing/TemporaryDirectory.h"

#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

// GUI tests run without a display: one QApplication on the offscreen platform
// lives for the whole test program, as it would in the application, and each
// test must leave it, and the process, as it found them.
int main(int argc, char** argv)
{
    // Qt's drawing threads end as the application goes, and the leak checker
    // must not run before they have.
    quarn::platform::awaitOtherThreadsAtExit();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt's settings (a file dialog's last folder, …) are the program's own,
    // neither read from nor left in the home folder.
    const quarn::testing::TemporaryDirectory settings;
    ::setenv("XDG_CONFIG_HOME", settings.path().c_str(), 1);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    quarn::testing::failTestsThatLeaveSomethingBehind();
    return RUN_ALL_TESTS();
}
