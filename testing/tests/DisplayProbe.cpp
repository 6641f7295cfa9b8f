// A test program on a virtual display of its own, as the end-to-end programs
// are, run by VirtualDisplayTests with stand-ins for the X server; CTest does
// not run it.
#include "testing/DisplayTestMain.h"

#include <QGuiApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

TEST(DisplayProbe, ShowsAWindowOnItsDisplay)
{
    EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QWidget window;
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
}

int main(int argc, char** argv) { return quarn::testing::runTestsOnAVirtualDisplay(argc, argv); }
