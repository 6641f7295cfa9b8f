#include "platform/ThreadsAtExit.h"
#include "testing/AnotherAccount.h"
#include "testing/LeftBehind.h"
#include "testing/TestRunFolder.h"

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
    // Whatever the tests, and the programs they start, leave in the temporary
    // folder goes with the run; Qt's settings (a file dialog's last folder, …)
    // too, neither read from nor left in the home folder.
    const quarn::testing::TestRunFolder run;
    quarn::testing::letAnotherAccountReadTheLeakSuppressions();
    ::setenv("XDG_CONFIG_HOME", (run.path() / "settings").c_str(), 1);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    quarn::testing::failTestsThatLeaveSomethingBehind();
    return RUN_ALL_TESTS();
}
