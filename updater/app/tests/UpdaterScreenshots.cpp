// Writes a PNG of each screen of the updater into the build tree's
// "screenshots" folder, so that anyone can look at them, after checking that
// the screen shows the texts and the form the picture is meant to show.

#include "updater/app/Views/CompletionView.h"
#include "updater/app/Views/DriveCard.h"
#include "updater/app/Views/MainView.h"
#include "updater/app/Views/UpdateModeCard.h"
#include "updater/app/Views/UpdateProgressView.h"
#include "updater/app/tests/ViewTestSupport.h"
#include "updater/core/AppState.h"
#include "updater/core/tests/SimulatedMacSandbox.h"

#include <QAbstractButton>
#include <QDir>
#include <QPushButton>

namespace quarn::updater::views {
namespace {

using namespace testing;

// The texts of the labels and buttons a person would see on `screen`.
QStringList visibleTexts(const QWidget& screen)
{
    // Buttons are added to the label texts because the expected lists mix both. Visibility is
    // asked relative to the screen, so a button on a hidden page is left out whatever the state of
    // the screen's own window.
    QStringList texts = visibleLabelTexts(screen);
    for (const QAbstractButton* button : screen.findChildren<QAbstractButton*>())
        if (button->isVisibleTo(&screen))
            texts << button->text();
    return texts;
}

// Lays `screen` out at the window's default size, checks that it shows every
// one of `expected`, and saves it as `name`.png.
void saveScreenshot(QWidget& screen, const QString& name, const QStringList& expected)
{
    screen.resize(720, 580);
    screen.show();
    // Widgets already waiting for deletion go first, so that their texts neither satisfy the check
    // nor end up in the picture; then the pending layout and paint events are handled.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    const QStringList shown = visibleTexts(screen);
    // An expected text must equal a whole label or button text, as a part of one does not match. A
    // missing text is reported without stopping, so the picture is still saved and can help to
    // explain the failure.
    for (const QString& text : expected)
        EXPECT_TRUE(shown.contains(text)) << name.toStdString() << ": \"" << text.toStdString() << "\" not in "
                                          << shown.join(QStringLiteral(" | ")).toStdString();
    const QString folder = QStringLiteral(QUARN_SCREENSHOT_DIR);
    // Creates missing parent folders too and succeeds if the folder exists. A failed ASSERT leaves
    // only this function, not the test that called it.
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    // The suffix of the file name selects the PNG format; a failed write gives false and so fails
    // the test.
    ASSERT_TRUE(screen.grab().save(file)) << file.toStdString();
}

class Screenshot : public OrchestratorFixture {
protected:
    void save(QWidget& screen, const QString& name, const QStringList& expected)
    {
        saveScreenshot(screen, name, expected);
    }

    // Writes sample lines at two levels straight into the store, so the log has contents that no
    // step of the run had to produce.
    void logSampleRun()
    {
        for (const char* message : {"Starting application startup checks...", "✓ Application location verified",
                                    "✓ macOS 14.5 (23F79)", "Scanning for QUARN VESK USB drives...",
                                    "✓ Found 1 QUARN VESK drive(s)", "⚠ Backup folder already exists, adding a new run"})
            logStore.append(message, "INFO");
        logStore.append("Manifest fetched in 0.4 s", "DEBUG");
        logStore.append("✓ Backed up 12 configuration files", "DEBUG");
    }

    // A member, so it outlives the view that each test builds over it as a local variable.
    AppState appState;
};

TEST_F(Screenshot, MainWithADrive)
{
    // Set before the view is built, so the view finds the drive when it first fills its card.
    orchestrator.setDetectedDrive(productDrive());
    MainView view(orchestrator, appState, desktop.services());
    // Stops before saving if the card has another form, so no picture is stored under a name that
    // does not fit it.
    ASSERT_EQ(view.driveCard().content(), DriveCardContent::detectedDrive);
    EXPECT_TRUE(view.updateDriveButton().isEnabled());
    save(view, QStringLiteral("main-drive"),
         {"QUARN VESK", "QV2024001234", "500.11 GB", "Connected", "Downloads the latest update from Halvex servers.",
          "Manual", "Update Drive"});
}

TEST_F(Screenshot, MainWithoutADrive)
{
    MainView view(orchestrator, appState, desktop.services());
    ASSERT_EQ(view.driveCard().content(), DriveCardContent::noDrive);
    // Checked apart from the texts, since "Update Drive" is listed below as visible although the
    // button is disabled.
    EXPECT_FALSE(view.updateDriveButton().isEnabled());
    save(view, QStringLiteral("main-no-drive"),
         {"No QUARN VESK Drive", "Connect your QUARN VESK SSD to continue", "Rescan", "Update Drive"});
}

TEST_F(Screenshot, OfflineMode)
{
    orchestrator.setDetectedDrive(productDrive());
    appState.setTesterModeUnlocked(true);
    // The test creates no such file; the path serves as text, which the screen is expected to show
    // in two parts, the file name and its folder.
    appState.setOfflineDMGPath(std::filesystem::path("/Users/tester/Downloads/QUARN_Tessel_26.0.0.dmg"));
    MainView view(orchestrator, appState, desktop.services());
    // The mode is chosen on the card, and the next check makes sure that the whole view has taken
    // it over.
    view.modeCard().setSelectedMode(UpdateMode::offline);
    ASSERT_EQ(view.selectedMode(), UpdateMode::offline);
    save(view, QStringLiteral("main-offline"),
         {"v26.0.0 (Dev)", "Uses a previously downloaded DMG file.", "QUARN_Tessel_26.0.0.dmg",
          "/Users/tester/Downloads", "Update Drive"});
}

TEST_F(Screenshot, ProgressMidRun)
{
    logSampleRun();
    runUntil(UpdateStep::download);
    // Sets the progress by hand, so the picture shows a download partly done, at 0.42, while the
    // run waits in that step.
    orchestrator.updateStepProgress(UpdateStep::download, 0.42);
    UpdateProgressView view(orchestrator);
    // The markers count from 0, so index 2 is the third step, the download, which must be the one
    // running.
    ASSERT_EQ(view.stepTrack().markers()[2]->state(), StepState::running);
    save(view, QStringLiteral("progress"), {"Backing Up…", "Downloading…", "Finalizing…", "Cancel"});
}

TEST_F(Screenshot, Success)
{
    // The run ends before the view is built, so the view is made over a finished orchestrator, as
    // its second argument states.
    runToCompletion();
    CompletionView view(orchestrator, true, desktop.services());
    save(view, QStringLiteral("success"), {"Update Complete", "Open Log File", "Done"});
}

TEST_F(Screenshot, Failure)
{
    // Passing an error makes the run fail; the two hashes are of equal length and differ in every
    // character.
    runToCompletion(UpdateError::hashMismatch(std::string(64, 'a'), std::string(64, 'b')));
    CompletionView view(orchestrator, false, desktop.services());
    save(view, QStringLiteral("failure"), {"Update Failed", "Copy Logs", "Retry"});
}

// The drive card's forms that only the start-up checks of a Mac lead to.
class SandboxedScreenshot : public updater::testing::OrchestratorSandbox {
protected:
    static void SetUpTestSuite() { kit::QuarnDesignKit::initlize(); }

    // Drives must be added to the sandbox before this is called, because the start-up checks here
    // look for them and decide the card's form. The checks have ended before the view is built.
    // The state and the desktop are declared ahead of the view, so they outlive it.
    void saveMainScreen(const QString& name, DriveCardContent content, const QStringList& expected)
    {
        makeOrchestrator(environment());
        runStartupChecks();
        AppState appState;
        RecordedDesktop desktop;
        MainView view(*orchestrator, appState, desktop.services());
        ASSERT_EQ(view.driveCard().content(), content);
        saveScreenshot(view, name, expected);
    }
};

TEST_F(SandboxedScreenshot, Recovery)
{
    // A blank drive and no product drive: this is what leads the checks to the recovery list.
    addBlankDrive("SanDisk Extreme", "SD0001", 64'000'000'000ULL);
    saveMainScreen(QStringLiteral("recovery"), DriveCardContent::recoveryList,
                   {"Recovery Mode", "Select the blank external drive to restore:", "SanDisk Extreme"});
}

// The drive was being written when an earlier update of it stopped: its
// backup folder is named before anything is chosen.
TEST_F(SandboxedScreenshot, RecoveryAfterAnInterruptedUpdate)
{
    addBlankDrive("QUARN VESK SSD", "QV0001", 128'000'000'000ULL);
    // The run uses the same serial as the blank drive above, which ties the kept backup to that
    // drive. The time given is nine hours after midnight UTC, and the returned folder is used to
    // build the expected message.
    const std::filesystem::path runFolder =
        addInterruptedRun("QV0001", std::chrono::sys_days{std::chrono::March / 1 / 2026} + std::chrono::hours(9));

    saveMainScreen(QStringLiteral("recovery-after-an-interrupted-update"), DriveCardContent::recoveryList,
                   {"Recovery Mode", "Configurations Kept in a Backup",
                    QString::fromStdString("An earlier update of QUARN VESK SSD did not finish. Its configurations are "
                                           "kept in the backup folder " + runFolder.string())});
}

TEST_F(SandboxedScreenshot, MultipleDrives)
{
    // The two drives differ in name and serial, so the card has to list both instead of choosing
    // one.
    addProductDrive("QUARN VESK SSD", "QV0001", 128'000'000'000ULL);
    addProductDrive("QUARN VESK Spare", "QV0002", 256'000'000'000ULL);
    saveMainScreen(QStringLiteral("multiple-drives"), DriveCardContent::multipleDrives,
                   {"Multiple Drives Detected", "QUARN VESK SSD", "QUARN VESK Spare"});
}

} // namespace
} // namespace quarn::updater::views
