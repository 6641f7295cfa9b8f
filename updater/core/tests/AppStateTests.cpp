/*
 * Checks how AppState unlocks its tester mode after a series of clicks, without any test having to
 * sleep. The fixture owns the time: it moves `now` forward and then registers a click, and the
 * state reads that same `now` through the callback it was built with. The tests follow a series
 * that completes, one broken by a long pause, and a reset.
 */
#include "updater/core/AppState.h"

#include <gtest/gtest.h>

namespace quarn::updater {
namespace {

using namespace std::chrono_literals;

class AppStateTest : public ::testing::Test {
protected:
    void clickAfter(std::chrono::steady_clock::duration pause)
    {
        now += pause;
        state.registerTesterClick();
    }

    std::chrono::steady_clock::time_point now{};
    // The callback reads `now` at each call, and `now` is declared first so that it is initialized
    // before the state can ask for the time.
    AppState state{[this] { return now; }};
};

TEST_F(AppStateTest, startsWithEverythingHidden)
{
    EXPECT_FALSE(state.testerModeUnlocked());
    EXPECT_FALSE(state.formatConfirmed());
    EXPECT_FALSE(state.showingFormatWarning());
    EXPECT_FALSE(state.showingDrivePicker());
    EXPECT_EQ(state.offlineDMGPath(), std::nullopt);
    EXPECT_EQ(state.testerClickCount(), 0);
    EXPECT_EQ(state.lastTesterClickTime(), std::nullopt);
    EXPECT_FALSE(state.showingDriveConfirmation());
    EXPECT_EQ(state.pendingRecoveryDrive(), std::nullopt);
    EXPECT_FALSE(state.showingCacheCleared());
    EXPECT_FALSE(state.showingDevModeUnlocked());
}

TEST_F(AppStateTest, aQuickSeriesUnlocksTheTesterMode)
{
    int changes = 0;
    QObject::connect(&state, &AppState::changed, [&] { ++changes; });
    for (int click = 1; click < AppState::testerUnlockThreshold; ++click) {
        clickAfter(2s); // a pause of exactly the window still continues the series
        EXPECT_EQ(state.testerClickCount(), click);
        EXPECT_EQ(state.lastTesterClickTime(), now);
        EXPECT_FALSE(state.testerModeUnlocked());
    }
    clickAfter(500ms);
    EXPECT_TRUE(state.testerModeUnlocked());
    EXPECT_TRUE(state.showingDevModeUnlocked());
    EXPECT_EQ(state.testerClickCount(), 0);
    EXPECT_EQ(state.lastTesterClickTime(), std::nullopt);
    // One signal for each click, the unlocking one included, although that click changes several
    // values at once.
    EXPECT_EQ(changes, AppState::testerUnlockThreshold);
}

TEST_F(AppStateTest, aLongPauseStartsTheSeriesAgain)
{
    clickAfter(0s);
    clickAfter(1s);
    clickAfter(1s);
    // One millisecond over the window. The late click counts as the first of a new series, so the
    // count is 1 and not 0.
    clickAfter(2001ms);
    EXPECT_EQ(state.testerClickCount(), 1);
    EXPECT_EQ(state.lastTesterClickTime(), now);
    for (int click = 2; click <= AppState::testerUnlockThreshold; ++click)
        clickAfter(100ms);
    EXPECT_TRUE(state.testerModeUnlocked());
}

TEST_F(AppStateTest, resetLocksTheModeAndForgetsAPartialSeries)
{
    for (int click = 0; click < AppState::testerUnlockThreshold; ++click)
        clickAfter(100ms);
    ASSERT_TRUE(state.testerModeUnlocked());
    // Clicks are still counted once the mode is unlocked, which leaves a partial series for the
    // reset to clear.
    clickAfter(100ms);
    clickAfter(100ms);
    EXPECT_EQ(state.testerClickCount(), 2);

    state.resetTesterMode();
    EXPECT_FALSE(state.testerModeUnlocked());
    EXPECT_EQ(state.testerClickCount(), 0);
    EXPECT_EQ(state.lastTesterClickTime(), std::nullopt);
}

} // namespace
} // namespace quarn::updater
