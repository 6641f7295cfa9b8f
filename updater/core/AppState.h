#pragma once

#include "updater/core/Models/DriveInfo.h"
#include "updater/core/Utils/ObservableObject.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

namespace quarn::updater {

// The state of one updater window besides the update itself: which dialog or
// sheet is shown, the offline image, the recovery drive awaiting confirmation
// and the hidden click series that unlocks the tester mode. A main-thread
// object; `changed` follows every change.
class AppState : public ObservableObject {
    Q_OBJECT

public:
    // Click series are timed on a monotonic clock; tests inject their own.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr int testerUnlockThreshold = 5;
    static constexpr double testerClickTimeWindow = 2.0; // seconds between two clicks of one series

    explicit AppState(Clock clock = std::chrono::steady_clock::now, QObject* parent = nullptr);

    // One click on the updater's name; the click that completes a quick series
    // unlocks the tester mode and shows its notice.
    void registerTesterClick();
    void resetTesterMode();

    bool testerModeUnlocked() const { return testerModeUnlocked_; }
    bool formatConfirmed() const { return formatConfirmed_; }
    bool showingFormatWarning() const { return showingFormatWarning_; }
    bool showingDrivePicker() const { return showingDrivePicker_; }
    const std::optional<std::filesystem::path>& offlineDMGPath() const { return offlineDMGPath_; }
    int testerClickCount() const { return testerClickCount_; }
    const std::optional<std::chrono::steady_clock::time_point>& lastTesterClickTime() const { return lastTesterClickTime_; }
    bool showingDriveConfirmation() const { return showingDriveConfirmation_; }
    const std::optional<DriveInfo>& pendingRecoveryDrive() const { return pendingRecoveryDrive_; }
    bool showingCacheCleared() const { return showingCacheCleared_; }
    bool showingDevModeUnlocked() const { return showingDevModeUnlocked_; }

    void setTesterModeUnlocked(bool value) { publish(testerModeUnlocked_, value); }
    void setFormatConfirmed(bool value) { publish(formatConfirmed_, value); }
    void setShowingFormatWarning(bool value) { publish(showingFormatWarning_, value); }
    void setShowingDrivePicker(bool value) { publish(showingDrivePicker_, value); }
    void setOfflineDMGPath(std::optional<std::filesystem::path> value) { publish(offlineDMGPath_, std::move(value)); }
    void setShowingDriveConfirmation(bool value) { publish(showingDriveConfirmation_, value); }
    void setPendingRecoveryDrive(std::optional<DriveInfo> value) { publish(pendingRecoveryDrive_, std::move(value)); }
    void setShowingCacheCleared(bool value) { publish(showingCacheCleared_, value); }
    void setShowingDevModeUnlocked(bool value) { publish(showingDevModeUnlocked_, value); }

private:
    Clock clock_;
    bool testerModeUnlocked_ = false;
    bool formatConfirmed_ = false;
    bool showingFormatWarning_ = false;
    bool showingDrivePicker_ = false;
    std::optional<std::filesystem::path> offlineDMGPath_;
    int testerClickCount_ = 0;
    std::optional<std::chrono::steady_clock::time_point> lastTesterClickTime_;
    bool showingDriveConfirmation_ = false;
    std::optional<DriveInfo> pendingRecoveryDrive_;
    bool showingCacheCleared_ = false;
    bool showingDevModeUnlocked_ = false;
};

} // namespace quarn::updater
