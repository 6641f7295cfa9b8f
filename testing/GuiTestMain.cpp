#include "platform/ThreadsAtExit.h"

#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

// GUI tests run without a display: one QApplication on the offscreen platform
// lives for the whole test program, as it would in the application.
int main(int argc, char** argv)
{
    // Qt's drawing threads end as the application goes, and the leak checker
    // must not run before they have.
    quarn::platform::awaitOtherThreadsAtExit();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
