/*
 * Clicks and types on a real main screen and checks both ways in which it is tied to the rest of
 * the program: state set on the orchestrator or the application state must show in the widgets,
 * and input on the widgets must reach that state. Alerts and sheets follow the same pattern: a
 * flag or a click opens one, the view's accessor hands it out, and the accessor returns null once
 * it has closed. Except for a started run and a deferred deletion, the tests read results without
 * running the event loop, so the screen has to react at once. Pointers to an alert or sheet are
 * not used after the step that closes it.
 */
#include "updater/app/Views/BrandLogo.h"
#include "updater/app/Views/DriveCard.h"
#include "updater/app/Views/MainView.h"
#include "updater/app/Views/ScreenHeader.h"
#include "updater/app/Views/UpdateModeCard.h"
#include "updater/app/tests/ViewTestSupport.h"
#include "updater/core/AppState.h"
#include "updater/core/Constants.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace quarn::updater::views {
namespace {

using namespace testing;

// Each test gets its own state and view, so an unlocked Tester mode or a chosen image cannot leak
// into the next one. The orchestrator and the desktop services the view is built on come from the
// base fixture, which is constructed first and destroyed last.
class MainScreen : public OrchestratorFixture {
protected:
    void SetUp() override { view.show(); }

    // Clicks the label one click at a time; passing exactly the unlock threshold checks that this
    // many clicks are enough.
    void clickVersionLabel(int times)
    {
        for (int click = 0; click < times; ++click)
            QTest::mouseClick(&view.header().versionLabel(), Qt::LeftButton);
    }

    // Selects a mode as a user would, through the picker, so the card's own handling of the click
    // is tested too. The mode must be on offer at that moment: Tester can be picked only after the
    // unlock.
    void pickMode(UpdateMode mode)
    {
        const std::vector<UpdateMode> offered = view.modeCard().offeredModes();
        // Relies on the offered modes and the picker's segments having the same order: with
        // Online, Offline and Tester on offer, Tester gives 2, the third segment. A mode that is
        // not offered gives the number of modes, one past the last segment.
        const auto index = static_cast<int>(std::ranges::find(offered, mode) - offered.begin());
        SegmentedPicker& picker = view.modeCard().picker();
        QTest::mouseClick(&picker, Qt::LeftButton, {}, picker.segmentRect(index).center());
        // A failed ASSERT leaves only this helper, not the test that called it, so the test's
        // later checks still run and may fail as a consequence.
        ASSERT_EQ(view.selectedMode(), mode);
    }

    // Must stay above the view: members are built in the order of declaration and destroyed in
    // reverse, and the view's initialiser takes this object.
    AppState appState;
    MainView view{orchestrator, appState, desktop.services()};
};

TEST_F(MainScreen, DetectedDriveRowShowsNameSerialCapacityAndConnected)
{
    // Pins the starting point, so that the change seen below can only come from setting the drive.
    EXPECT_EQ(view.driveCard().content(), DriveCardContent::noDrive);
    orchestrator.setDetectedDrive(productDrive());

    EXPECT_EQ(view.driveCard().content(), DriveCardContent::detectedDrive);
    // The list is searched for whole entries, so the name, the serial, the separator and the
    // capacity must each be the full text of a visible label, not a part of a longer one.
    const QStringList texts = visibleLabelTexts(view.driveCard());
    for (const char* expected : {"QUARN VESK", "QV2024001234", "·", "500.11 GB", "Connected"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected << " in " << texts.join(", ").toStdString();
    // The kit's shipped face, so the row looks the same whatever fonts the machine has.
    const QFontInfo serialFace(view.driveCard().findChild<QLabel*>(QStringLiteral("serialNumber"))->font());
    // QFontInfo describes the font that was really resolved, while QFont would only repeat the
    // family asked for. A face that failed to load and was substituted is therefore caught here.
    EXPECT_EQ(serialFace.family(), QStringLiteral("Roboto Mono"));
    EXPECT_TRUE(serialFace.fixedPitch());
    EXPECT_TRUE(view.updateDriveButton().isEnabled());
}

TEST_F(MainScreen, EveryLabelShowsItsTextAsPlainText)
{
    // Set first so that the labels are examined while the card shows data read from a drive, not
    // only the screen's fixed texts.
    orchestrator.setDetectedDrive(productDrive());
    EXPECT_EQ(labelsReadingMarkup(view).join(QStringLiteral(", ")).toStdString(), "");
}

TEST_F(MainScreen, ADetectedDriveWinsOverRecoveryModeAndEmptyRecoveryFallsToNoDrive)
{
    orchestrator.setRecoveryMode(true);
    EXPECT_EQ(view.driveCard().content(), DriveCardContent::noDrive) << "recovery mode without blank drives";
    EXPECT_TRUE(visibleLabelTexts(view.driveCard()).contains(QStringLiteral("No QUARN VESK Drive")));
    EXPECT_TRUE(visibleLabelTexts(view.driveCard()).contains(QStringLiteral("Connect your QUARN VESK SSD to continue")));
    ASSERT_NE(view.driveCard().rescanButton(), nullptr);
    EXPECT_EQ(view.driveCard().rescanButton()->text(), QStringLiteral("Rescan"));

    // Recovery mode is still on here, which is what makes this a test of precedence.
    orchestrator.setDetectedDrive(blankDrive());
    EXPECT_EQ(view.driveCard().content(), DriveCardContent::detectedDrive);
    EXPECT_TRUE(visibleLabelTexts(view.driveCard()).contains(QStringLiteral("Samsung T7")));
}

TEST_F(MainScreen, WithoutADriveOnlyUpdateDriveIsDisabled)
{
    EXPECT_FALSE(view.updateDriveButton().isEnabled());
    EXPECT_TRUE(view.manualButton().isEnabled());
    EXPECT_TRUE(view.clearCacheButton().isEnabled());

    QTest::mouseClick(&view.manualButton(), Qt::LeftButton);
    // An ASSERT, because calling front() on an empty container is undefined.
    ASSERT_EQ(desktop.opened.size(), 1u);
    EXPECT_EQ(desktop.opened.front().toString().toStdString(), std::string(Constants::manualURL));
}

TEST_F(MainScreen, ByteCountsFollowThePlatformFileStyle)
{
    // Units are decimal with at most two places and no trailing zeros: 500,107,862,016 / 10^9 is
    // 500.107…, shown as 500.11 GB, and 1,000,204,886,016 / 10^12 is 1.0002…, shown as 1 TB. Below
    // 1,000 the bytes are spelled out. The largest unsigned value would be about 18.45 EB; the
    // expected 9.22 EB is the largest signed 64-bit count, so larger values are capped there.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {64'000'000'000ULL, "64 GB"}, {500'107'862'016ULL, "500.11 GB"}, {999ULL, "999 bytes"},
        {1'000'204'886'016ULL, "1 TB"}, {std::numeric_limits<std::uint64_t>::max(), "9.22 EB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(formattedCapacity(bytes).toStdString(), text) << bytes;
}

TEST_F(MainScreen, TesterGestureOnTheVersionLabelUnlocksTesterAndDisableLocksIt)
{
    EXPECT_EQ(view.header().versionLabel().text(), QStringLiteral("v26.0.0"));
    EXPECT_EQ(view.modeCard().picker().items(), (QStringList{QStringLiteral("Online"), QStringLiteral("Offline")}));

    // The title and the logo carry no gesture.
    for (int click = 0; click < 2 * AppState::testerUnlockThreshold; ++click) {
        // Title and logo each get twice the threshold, so a click counter on either of them would
        // have unlocked the mode by the end of the loop.
        QTest::mouseClick(&view.header().titleLabel(), Qt::LeftButton);
        QTest::mouseClick(&view.header().logo(), Qt::LeftButton);
    }
    EXPECT_FALSE(appState.testerModeUnlocked());

    clickVersionLabel(AppState::testerUnlockThreshold);
    EXPECT_TRUE(appState.testerModeUnlocked());
    EXPECT_EQ(view.header().versionLabel().text(), QStringLiteral("v26.0.0 (Dev)"));
    EXPECT_EQ(view.header().versionLabel().palette().color(QPalette::WindowText), brandGold());
    EXPECT_EQ(view.modeCard().picker().items(),
              (QStringList{QStringLiteral("Online"), QStringLiteral("Offline"), QStringLiteral("Tester")}));

    QMessageBox* notice = view.developerModeAlert();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), QStringLiteral("Developer Mode"));
    EXPECT_EQ(notice->informativeText().toStdString(),
              "Developer mode enabled. The \"Tester\" option is now available in Update Mode. This downloads the "
              "development build from the internal testing channel.");
    EXPECT_EQ(alertButtonTitles(notice), (QStringList{QStringLiteral("OK"), QStringLiteral("Disable")}));

    // Tester is selected while the notice is still open, so that Disable takes away the very mode
    // in use and the fallback to Online can be seen.
    pickMode(UpdateMode::tester);
    EXPECT_EQ(view.modeCard().descriptionLabel().text(), QStringLiteral("Downloads the development build for testing."));
    QTest::mouseClick(alertButton(notice, QStringLiteral("Disable")), Qt::LeftButton);

    EXPECT_FALSE(appState.testerModeUnlocked());
    EXPECT_FALSE(appState.showingDevModeUnlocked());
    EXPECT_EQ(view.developerModeAlert(), nullptr);
    EXPECT_EQ(view.selectedMode(), UpdateMode::online) << "a Tester selection becomes Online";
    EXPECT_EQ(view.header().versionLabel().text(), QStringLiteral("v26.0.0"));
    EXPECT_EQ(view.modeCard().picker().items().size(), 2);
}

TEST_F(MainScreen, DisableLeavesAnOfflineSelectionAlone)
{
    // The selection has to survive two changes of the picker, the third segment appearing on
    // unlock and going away on Disable.
    pickMode(UpdateMode::offline);
    clickVersionLabel(AppState::testerUnlockThreshold);
    ASSERT_NE(view.developerModeAlert(), nullptr);
    QTest::mouseClick(alertButton(view.developerModeAlert(), QStringLiteral("Disable")), Qt::LeftButton);
    EXPECT_EQ(view.selectedMode(), UpdateMode::offline);
}

TEST_F(MainScreen, EraseConfirmationCancelStartsNothing)
{
    orchestrator.setDetectedDrive(productDrive());
    QTest::mouseClick(&view.updateDriveButton(), Qt::LeftButton);
    QMessageBox* erase = view.eraseAlert();
    ASSERT_NE(erase, nullptr);
    EXPECT_TRUE(appState.showingFormatWarning());
    EXPECT_EQ(erase->text(), QStringLiteral("Erase QUARN VESK Drive?"));
    EXPECT_EQ(erase->informativeText(), QStringLiteral("This will erase all data on the QUARN VESK drive and install a "
                                                       "fresh update. This action cannot be undone."));
    EXPECT_EQ(alertButtonTitles(erase), (QStringList{QStringLiteral("Cancel"), QStringLiteral("Erase and Update")}));
    // Checked before and after Cancel, so neither opening the question nor declining it may start
    // the erasing run.
    EXPECT_EQ(orchestrator.currentPhase(), UpdatePhase::idle()) << "the button only asks";

    QTest::mouseClick(alertButton(erase, QStringLiteral("Cancel")), Qt::LeftButton);
    EXPECT_FALSE(appState.showingFormatWarning());
    EXPECT_EQ(view.eraseAlert(), nullptr);
    EXPECT_EQ(orchestrator.currentPhase(), UpdatePhase::idle());
}

TEST_F(MainScreen, EraseAndUpdateStartsTheRunWithTheChosenModeAndImage)
{
    orchestrator.setDetectedDrive(productDrive());
    // Placed before anything can start the run, so that the hold is there when the run reaches its
    // backup step.
    steps.hold(UpdateStep::backup);
    pickMode(UpdateMode::offline);
    // The image has to be set before Browse is clicked, since that click asks for it; with none
    // set, the choice counts as cancelled.
    desktop.nextChosenImage = "/tmp/images/update.dmg";
    QTest::mouseClick(view.modeCard().selectFileButton(), Qt::LeftButton);
    ASSERT_NE(view.offlineImageSheet(), nullptr);
    // The accessor's type does not expose the browse button. The cast is unchecked and holds only
    // as long as the view opens an OfflineImageSheet here.
    QTest::mouseClick(&static_cast<OfflineImageSheet*>(view.offlineImageSheet())->browseButton(), Qt::LeftButton);

    QTest::mouseClick(&view.updateDriveButton(), Qt::LeftButton);
    ASSERT_NE(view.eraseAlert(), nullptr);
    QTest::mouseClick(alertButton(view.eraseAlert(), QStringLiteral("Erase and Update")), Qt::LeftButton);

    EXPECT_EQ(orchestrator.currentPhase(), UpdatePhase::running());
    EXPECT_EQ(orchestrator.selectedMode(), UpdateMode::offline);
    // The phase changes at once, but the first step gets its input only later, so events are
    // processed until it arrives. The ASSERT also guards the dereferences below.
    ASSERT_TRUE(processEventsUntil([&] { return steps.firstStepInput().has_value(); }));
    EXPECT_EQ(steps.firstStepInput()->first, UpdateMode::offline);
    EXPECT_EQ(steps.firstStepInput()->second, std::filesystem::path("/tmp/images/update.dmg"));
}

TEST_F(MainScreen, OfflineImageIsChosenThroughTheSheetAndClearedByTheRow)
{
    pickMode(UpdateMode::offline);
    EXPECT_EQ(view.modeCard().descriptionLabel().text(), QStringLiteral("Uses a previously downloaded DMG file."));
    ASSERT_NE(view.modeCard().selectFileButton(), nullptr);
    EXPECT_EQ(view.modeCard().selectFileButton()->text(), QStringLiteral("Select DMG File..."));
    QTest::mouseClick(view.modeCard().selectFileButton(), Qt::LeftButton);
    auto* sheet = static_cast<OfflineImageSheet*>(view.offlineImageSheet());
    ASSERT_NE(sheet, nullptr);
    for (const char* text : {"Select Update DMG", "Choose the QUARN VESK update DMG file."})
        EXPECT_TRUE(visibleLabelTexts(*sheet).contains(QString::fromUtf8(text))) << text;
    EXPECT_EQ(sheet->size(), QSize(360, 220));

    // A cancelled panel keeps the sheet open.
    QTest::mouseClick(&sheet->browseButton(), Qt::LeftButton);
    // The count shows that the panel was really asked for; without it, a Browse button that did
    // nothing would pass as a cancelled choice.
    EXPECT_EQ(desktop.imageChoices, 1);
    EXPECT_EQ(view.offlineImageSheet(), sheet);

    desktop.nextChosenImage = "/tmp/images/update.iso";
    QTest::mouseClick(&sheet->browseButton(), Qt::LeftButton);
    EXPECT_EQ(view.offlineImageSheet(), nullptr);
    EXPECT_FALSE(view.showingOfflineFilePicker());
    ASSERT_NE(view.modeCard().fileRow(), nullptr);
    // The row splits the path in two: /tmp/images/update.iso gives update.iso as the name and
    // /tmp/images as the folder.
    EXPECT_EQ(view.modeCard().fileRow()->findChild<QLabel*>(QStringLiteral("fileName"))->text(), QStringLiteral("update.iso"));
    EXPECT_EQ(view.modeCard().fileRow()->findChild<QLabel*>(QStringLiteral("fileFolder"))->text(), QStringLiteral("/tmp/images"));

    // Switching to Online hides the row but keeps the image.
    pickMode(UpdateMode::online);
    EXPECT_EQ(appState.offlineDMGPath(), std::filesystem::path("/tmp/images/update.iso"));
    pickMode(UpdateMode::offline);
    ASSERT_NE(view.modeCard().clearFileButton(), nullptr);
    QTest::mouseClick(view.modeCard().clearFileButton(), Qt::LeftButton);
    EXPECT_FALSE(appState.offlineDMGPath().has_value());
    // Objects given to deleteLater() stay in the widget tree until their deferred deletion is
    // delivered, normally by the event loop. A null receiver delivers it for all objects, so the
    // old row is gone before the card is asked for it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_NE(view.modeCard().selectFileButton(), nullptr);
    EXPECT_EQ(view.modeCard().fileRow(), nullptr);
}

TEST_F(MainScreen, SheetCancelClosesWithoutChangingTheImage)
{
    // Given directly to the state, so the image count checked at the end stays at zero unless the
    // sheet itself asks for one.
    appState.setOfflineDMGPath(std::filesystem::path("/tmp/images/update.dmg"));
    view.setShowingOfflineFilePicker(true);
    auto* sheet = static_cast<OfflineImageSheet*>(view.offlineImageSheet());
    ASSERT_NE(sheet, nullptr);
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_FALSE(view.showingOfflineFilePicker());
    EXPECT_EQ(appState.offlineDMGPath(), std::filesystem::path("/tmp/images/update.dmg"));
    EXPECT_EQ(desktop.imageChoices, 0);
}

TEST_F(MainScreen, CacheClearedNoticeClosesWithOK)
{
    // Raising the flag is enough to open the notice, and closing the notice must lower it again.
    appState.setShowingCacheCleared(true);
    QMessageBox* notice = view.cacheClearedAlert();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), QStringLiteral("Cache Cleared"));
    EXPECT_EQ(notice->informativeText(), QStringLiteral("All cached downloads have been removed."));
    EXPECT_EQ(alertButtonTitles(notice), QStringList{QStringLiteral("OK")});
    QTest::mouseClick(alertButton(notice, QStringLiteral("OK")), Qt::LeftButton);
    EXPECT_FALSE(appState.showingCacheCleared());
}

TEST_F(MainScreen, RecoveryConfirmationNamesThePendingDrive)
{
    // Without a pending drive the message falls back to a general sentence, so it can be built at
    // any time.
    EXPECT_EQ(recoveryConfirmationMessage(appState), QStringLiteral("Please confirm the target drive."));
    appState.setPendingRecoveryDrive(blankDrive());
    EXPECT_EQ(recoveryConfirmationMessage(appState).toStdString(),
              "The drive \"Samsung T7\" (1 TB) does not have the expected QUARN VESK partitions (SONOMA, LIVE, QUARN "
              "Tessel Data).\n\nAll data on this drive will be erased and replaced with a fresh QUARN VESK image.\n\nAre "
              "you sure this is the correct drive?");

    // Raised only after the pending drive is set, so that the alert has a drive to name when it
    // opens.
    appState.setShowingDriveConfirmation(true);
    QMessageBox* confirm = view.driveConfirmationAlert();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->text(), QStringLiteral("Confirm Target Drive"));
    EXPECT_EQ(confirm->informativeText(), recoveryConfirmationMessage(appState));
    EXPECT_EQ(alertButtonTitles(confirm), (QStringList{QStringLiteral("Cancel"), QStringLiteral("Use This Drive")}));
    QTest::mouseClick(alertButton(confirm, QStringLiteral("Cancel")), Qt::LeftButton);
    // Cancel must forget the candidate and must not adopt it as the detected drive, which would
    // make it a target for erasing.
    EXPECT_FALSE(appState.pendingRecoveryDrive().has_value());
    EXPECT_FALSE(orchestrator.detectedDrive().has_value());
}

TEST_F(MainScreen, DriveSelectionSheetOnlyCloses)
{
    appState.setShowingDrivePicker(true);
    QDialog* sheet = view.driveSelectionSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->size(), QSize(400, 300));
    for (const char* text : {"Multiple Drives Detected", "Select the QUARN VESK drive you want to update."})
        EXPECT_TRUE(visibleLabelTexts(*sheet).contains(QString::fromUtf8(text))) << text;
    // Return and Escape both just close the sheet. Opening it a second time for Escape also shows
    // that the flag works again after a close.
    QTest::keyClick(sheet, Qt::Key_Return);
    EXPECT_FALSE(appState.showingDrivePicker());
    EXPECT_EQ(view.driveSelectionSheet(), nullptr);
    EXPECT_FALSE(orchestrator.detectedDrive().has_value());

    appState.setShowingDrivePicker(true);
    ASSERT_NE(view.driveSelectionSheet(), nullptr);
    QTest::keyClick(view.driveSelectionSheet(), Qt::Key_Escape);
    EXPECT_FALSE(appState.showingDrivePicker());
}

} // namespace
} // namespace quarn::updater::views
