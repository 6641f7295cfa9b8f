// A test program on a virtual display of its own, as the end-to-end programs
// are, run by VirtualDisplayTests with stand-ins for the X server and, with
// QUARN_PROBE_WINDOW_MANAGER set, under a window manager; CTest does not run
// it.
#include "testing/DisplayTestMain.h"

#include <QGuiApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

bool underAWindowManager()
{
    return std::getenv("QUARN_PROBE_WINDOW_MANAGER") != nullptr;
}

} // namespace

// Under a window manager, the window is framed once it is shown.
TEST(DisplayProbe, ShowsAWindowOnItsDisplay)
{
    EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QWidget window;
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    if (underAWindowManager()) {
        EXPECT_TRUE(QTest::qWaitFor([&window] { return window.frameGeometry() != window.geometry(); }, 60'000))
            << "the window is not framed";
    }
}

int main(int argc, char** argv)
{
    return quarn::testing::runTestsOnAVirtualDisplay(argc, argv, {}, {.windowManager = underAWindowManager()});
}
