/*
 * Counts clicks into a series that unlocks the tester mode; each method sets its fields first and
 * then emits changed() once, so listeners see a finished state.
 */
#include "updater/core/AppState.h"

namespace quarn::updater {

AppState::AppState(Clock clock, QObject* parent)
    : ObservableObject(parent), clock_(std::move(clock))
{
}

void AppState::registerTesterClick()
{
    const auto now = clock_();
    const std::chrono::duration<double> window(testerClickTimeWindow);
    // The window runs from the previous click, so a gap of exactly 2.0 seconds still continues the
    // series.
    if (lastTesterClickTime_ && now - *lastTesterClickTime_ > window) {
        testerClickCount_ = 1;
        lastTesterClickTime_ = now;
        emit changed();
        return;
    }
    ++testerClickCount_;
    lastTesterClickTime_ = now;
    if (testerClickCount_ >= testerUnlockThreshold) {
        testerModeUnlocked_ = true;
        showingDevModeUnlocked_ = true;
        testerClickCount_ = 0;
        lastTesterClickTime_.reset();
    }
    emit changed();
}

void AppState::resetTesterMode()
{
    testerModeUnlocked_ = false;
    testerClickCount_ = 0;
    lastTesterClickTime_.reset();
    emit changed();
}

} // namespace quarn::updater
