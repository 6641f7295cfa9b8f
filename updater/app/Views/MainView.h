#pragma once

#include "updater/app/Views/Alert.h"
#include "updater/app/Views/DesktopServices.h"
#include "updater/app/Views/ViewStyle.h"
#include "updater/core/Models/UpdateMode.h"

#include <QMessageBox>

namespace quarn::updater {
class AppState;
class UpdateOrchestrator;
} // namespace quarn::updater

namespace quarn::updater::views {

class DriveCard;
class FlagPresenter;
class InterruptedRunsCard;
class ScreenHeader;
class UpdateModeCard;

// The texts of the main screen's alerts.
namespace AlertText {
inline const QString eraseTitle = QStringLiteral("Erase QUARN VESK Drive?");
inline const QString eraseMessage = QStringLiteral(
    "This will erase all data on the QUARN VESK drive and install a fresh update. This action cannot be undone.");
inline const QString confirmDriveTitle = QStringLiteral("Confirm Target Drive");
inline const QString cacheClearedTitle = QStringLiteral("Cache Cleared");
inline const QString cacheClearedMessage = QStringLiteral("All cached downloads have been removed.");
inline const QString developerModeTitle = QStringLiteral("Developer Mode");
inline const QString developerModeMessage = QStringLiteral(
    "Developer mode enabled. The \"Tester\" option is now available in Update Mode. This downloads the development "
    "build from the internal testing channel.");
} // namespace AlertText

// The recovery confirmation's message for the drive waiting to be confirmed,
// its name quoted on one line and bounded (kit::boundedQuote).
QString recoveryConfirmationMessage(const AppState& appState);

// The screen of an idle window: which drive will be updated, how the image is
// obtained, and the way to start a run through the erase confirmation.
class MainView : public ScreenBackground {
    Q_OBJECT
public:
    MainView(UpdateOrchestrator& orchestrator, AppState& appState, DesktopServices desktop, QWidget* parent = nullptr);

    UpdateMode selectedMode() const;
    bool showingOfflineFilePicker() const { return showingOfflineFilePicker_; }
    void setShowingOfflineFilePicker(bool showing);

    ScreenHeader& header() const { return *header_; }
    DriveCard& driveCard() const { return *driveCard_; }
    InterruptedRunsCard& interruptedRunsCard() const { return *interruptedRunsCard_; }
    UpdateModeCard& modeCard() const { return *modeCard_; }
    QPushButton& manualButton() const { return *manual_; }
    QPushButton& clearCacheButton() const { return *clearCache_; }
    QPushButton& updateDriveButton() const { return *updateDrive_; }
    // The open sheet or alert of each flag, if any.
    QDialog* offlineImageSheet() const;
    QDialog* driveSelectionSheet() const;
    QMessageBox* eraseAlert() const;
    QMessageBox* driveConfirmationAlert() const;
    QMessageBox* cacheClearedAlert() const;
    QMessageBox* developerModeAlert() const;

private:
    QWidget* makeActionBar();
    FlagPresenter* alert(bool (AppState::*flag)() const, void (AppState::*setFlag)(bool), QString title,
                         std::function<QString()> message, std::vector<AlertButton> buttons);
    void presentSheetsAndAlerts();
    void refresh();
    void chooseDiskImage();
    void startUpdate();
    void useThePendingDrive();
    void disableTesterMode();

    UpdateOrchestrator& orchestrator_;
    AppState& appState_;
    DesktopServices desktop_;
    bool showingOfflineFilePicker_ = false;
    ScreenHeader* header_;
    DriveCard* driveCard_;
    InterruptedRunsCard* interruptedRunsCard_;
    UpdateModeCard* modeCard_;
    QPushButton* manual_ = nullptr;
    QPushButton* clearCache_ = nullptr;
    QPushButton* updateDrive_ = nullptr;
    FlagPresenter* offlineSheet_ = nullptr;
    FlagPresenter* drivePicker_ = nullptr;
    FlagPresenter* eraseAlert_ = nullptr;
    FlagPresenter* driveConfirmation_ = nullptr;
    FlagPresenter* cacheCleared_ = nullptr;
    FlagPresenter* developerMode_ = nullptr;
};

} // namespace quarn::updater::views
