// Tests that each leave behind what would end a later test's loop, for
// LeftBehindTests to see the check after each test fail them; CTest does not
// run them.
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

TEST(LeftBehindProbe, ExitOutsideALoop) { QCoreApplication::exit(0); }

TEST(LeftBehindProbe, PostedQuit) { QCoreApplication::postEvent(qApp, new QEvent(QEvent::Quit)); }

// Run after one of those: its loop runs until its own timer ends it.
TEST(LeftBehindProbe, LoopAfterwards)
{
    bool timerFired = false;
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        timerFired = true;
        loop.quit();
    });
    loop.exec();
    EXPECT_TRUE(timerFired) << "the loop ended before its timer fired";
}
