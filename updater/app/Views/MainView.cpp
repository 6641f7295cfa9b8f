/*
 * Builds the main screen and turns its clicks into calls on the orchestrator and the application
 * state. Dialogs are driven by flags: a click or a state change sets a flag, and a FlagPresenter
 * reads it, writes it back and builds the dialog through the closures it is given. refresh() runs
 * on the changed signals of both the orchestrator and AppState, redraws what depends on them and
 * syncs the presenters. The offline sheet is the exception, as its flag lives in this view and its
 * setter syncs the presenter directly.
 */
#include "updater/app/Views/MainView.h"

#include "updater/app/Views/DriveCard.h"
#include "updater/app/Views/DriveSelectionView.h"
#include "updater/app/Views/FlagPresenter.h"
#include "updater/app/Views/InterruptedRunsCard.h"
#include "updater/app/Views/ScreenHeader.h"
#include "updater/app/Views/UpdateModeCard.h"
#include "updater/core/AppState.h"
#include "updater/core/Orchestrator/UpdateOrchestrator.h"

#include "designkit/Theme/BoundedText.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quarn::updater::views {

QString recoveryConfirmationMessage(const AppState& appState)
{
    // The capacity and name come from the drive that is pending at the moment of the call, so the
    // text has to be built when the alert is made, not earlier.
    const std::optional<DriveInfo>& drive = appState.pendingRecoveryDrive();
    if (!drive)
        return QStringLiteral("Please confirm the target drive.");
    // The name is the disk tool's and can run to any length and any lines;
    // the sentences after it are what the user must read.
    return QStringLiteral("The drive \"") + kit::boundedQuote(QString::fromStdString(drive->name), kit::KeptEnd::head)
           + QStringLiteral("\" (") + formattedCapacity(drive->capacity)
           + QStringLiteral(") does not have the expected QUARN VESK partitions (SONOMA, LIVE, QUARN Tessel Data).\n\n"
                            "All data on this drive will be erased and replaced with a fresh QUARN VESK image.\n\n"
                            "Are you sure this is the correct drive?");
}

// The orchestrator and the state are kept as references and used by the button and alert closures,
// so both must outlive the view. The child widgets are owned through their Qt parent.
MainView::MainView(UpdateOrchestrator& orchestrator, AppState& appState, DesktopServices desktop, QWidget* parent)
    : ScreenBackground(parent)
    , orchestrator_(orchestrator)
    , appState_(appState)
    , desktop_(std::move(desktop))
    , header_(new ScreenHeader(44, this))
    , driveCard_(new DriveCard(orchestrator, appState, this))
    , interruptedRunsCard_(new InterruptedRunsCard(orchestrator, this))
    , modeCard_(new UpdateModeCard(appState, this))
{
    setObjectName(QStringLiteral("MainView"));

    // Only the version label carries the hidden gesture.
    connect(&header_->versionLabel(), &ClickableLabel::clicked, &appState_, &AppState::registerTesterClick);

    auto* cards = new QWidget;
    cards->setObjectName(QStringLiteral("cards"));
    cards->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(cards);
    // The cards draw their shadows in their own margins.
    column->setContentsMargins(16, 14, 16, 10);
    column->setSpacing(6);
    column->addWidget(driveCard_);
    column->addWidget(interruptedRunsCard_);
    column->addWidget(modeCard_);
    // Takes the spare height when the viewport is taller than the cards, so they stay together at
    // the top.
    column->addStretch(1);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("cardScroll"));
    scroll->setWidget(cards);
    // Makes the cards follow the viewport's width. This matters because the horizontal scroll bar
    // is off: anything wider than the viewport could not be scrolled to.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The second selector finds the content widget through the viewport by its object name, so
    // renaming "cards" above would bring back an opaque background.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget#cards { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(header_);
    // Only the scroll area stretches; the header, divider and action bar keep their own heights.
    stack->addWidget(scroll, 1);
    stack->addWidget(makeDivider(this));
    // This call also sets manual_, clearCache_ and updateDrive_, so it has to come before the
    // first refresh().
    stack->addWidget(makeActionBar());

    // The card only asks for an image; the sheet and the file choice belong to this view.
    connect(modeCard_, &UpdateModeCard::diskImageChoiceRequested, this, [this] { setShowingOfflineFilePicker(true); });

    // The three closures read the flag, write it and build the sheet. Browsing leads to
    // chooseDiskImage(), which closes the sheet only after a file was picked.
    offlineSheet_ = new FlagPresenter(
        [this] { return showingOfflineFilePicker_; }, [this](bool showing) { setShowingOfflineFilePicker(showing); },
        [this] {
            auto* sheet = new OfflineImageSheet(this);
            connect(sheet, &OfflineImageSheet::browseRequested, this, &MainView::chooseDiskImage);
            return FlagPresenter::Presentation{sheet, {}};
        },
        this);
    drivePicker_ = new FlagPresenter(
        [this] { return appState_.showingDrivePicker(); }, [this](bool showing) { appState_.setShowingDrivePicker(showing); },
        [this] { return FlagPresenter::Presentation{new DriveSelectionView(this), {}}; }, this);

    // Within this view, the destructive button here is the one way to startUpdate(); the Update
    // Drive button merely raises the flag.
    eraseAlert_ = alert(&AppState::showingFormatWarning, &AppState::setShowingFormatWarning, AlertText::eraseTitle,
                        [] { return AlertText::eraseMessage; },
                        {{QStringLiteral("Cancel"), QMessageBox::RejectRole, {}},
                         {QStringLiteral("Erase and Update"), QMessageBox::DestructiveRole, [this] { startUpdate(); }}});
    // The message is a closure over the state, so each alert names the drive pending at that time.
    // Both buttons end with no pending drive: Cancel drops it, the other hands it to the
    // orchestrator first.
    driveConfirmation_ = alert(&AppState::showingDriveConfirmation, &AppState::setShowingDriveConfirmation,
                               AlertText::confirmDriveTitle, [this] { return recoveryConfirmationMessage(appState_); },
                               {{QStringLiteral("Cancel"), QMessageBox::RejectRole,
                                 [this] { appState_.setPendingRecoveryDrive(std::nullopt); }},
                                {QStringLiteral("Use This Drive"), QMessageBox::DestructiveRole,
                                 [this] { useThePendingDrive(); }}});
    cacheCleared_ = alert(&AppState::showingCacheCleared, &AppState::setShowingCacheCleared, AlertText::cacheClearedTitle,
                          [] { return AlertText::cacheClearedMessage; }, {{QStringLiteral("OK"), QMessageBox::RejectRole, {}}});
    developerMode_ = alert(&AppState::showingDevModeUnlocked, &AppState::setShowingDevModeUnlocked,
                           AlertText::developerModeTitle, [] { return AlertText::developerModeMessage; },
                           {{QStringLiteral("OK"), QMessageBox::RejectRole, {}},
                            {QStringLiteral("Disable"), QMessageBox::ActionRole, [this] { disableTesterMode(); }}});

    // Connected last, because refresh() dereferences updateDrive_ and five presenters that are
    // null until the code above has run. The direct call sets the initial look without waiting for
    // a signal.
    connect(&orchestrator_, &UpdateOrchestrator::changed, this, &MainView::refresh);
    connect(&appState_, &AppState::changed, this, &MainView::refresh);
    refresh();
}

QWidget* MainView::makeActionBar()
{
    auto* bar = new BarBackground(this);
    bar->setObjectName(QStringLiteral("actionBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 12, 20, 12);
    row->setSpacing(10);

    manual_ = makeButton(QStringLiteral("Manual"), ControlSize::regular, ButtonStyle::automatic, bar);
    connect(manual_, &QPushButton::clicked, this, [this] {
        // Strict parsing rejects a malformed address instead of repairing it. The scheme test is
        // needed as well: "manual/index.html" is a valid relative URL but has no scheme, so it is
        // not opened.
        const QUrl url(QString::fromStdString(orchestrator_.manualURL()), QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty())
            desktop_.open(url);
    });

    clearCache_ = makeButton(QStringLiteral("Clear Cache"), ControlSize::small, ButtonStyle::automatic, bar);
    connect(clearCache_, &QPushButton::clicked, this, [this] {
        // Shows the notice once the cache is empty, if this window still exists.
        orchestrator_.clearCache(&appState_);
    });

    updateDrive_ = makeButton(QStringLiteral("Update Drive"), ControlSize::large, ButtonStyle::borderedProminent, bar);
    updateDrive_->setObjectName(QStringLiteral("updateDrive"));
    setButtonSymbol(updateDrive_, QStringLiteral("arrow.triangle.2.circlepath"), 12);
    // Starts nothing by itself; the update begins from the erase alert.
    connect(updateDrive_, &QPushButton::clicked, this, [this] { appState_.setShowingFormatWarning(true); });

    row->addWidget(manual_);
    row->addWidget(clearCache_);
    row->addStretch(1);
    row->addWidget(updateDrive_);
    return bar;
}

// Binds one AppState flag, given as a getter and setter pair, to one alert. The title, message
// function and buttons are copied into the closure, since it is used long after this call returns.
// The message function runs each time an alert is built.
FlagPresenter* MainView::alert(bool (AppState::*flag)() const, void (AppState::*setFlag)(bool), QString title,
                               std::function<QString()> message, std::vector<AlertButton> buttons)
{
    return new FlagPresenter(
        [appState = &appState_, flag] { return (appState->*flag)(); },
        [appState = &appState_, setFlag](bool value) { (appState->*setFlag)(value); },
        [this, title, message, buttons] { return makeAlert(this, title, message(), buttons); }, this);
}

UpdateMode MainView::selectedMode() const { return modeCard_->selectedMode(); }

void MainView::setShowingOfflineFilePicker(bool showing)
{
    // Stored before the sync, because the presenter reads this member through its closure.
    showingOfflineFilePicker_ = showing;
    offlineSheet_->sync();
}

QDialog* MainView::offlineImageSheet() const { return offlineSheet_->dialog(); }
QDialog* MainView::driveSelectionSheet() const { return drivePicker_->dialog(); }
// For this and the casts below, qobject_cast passes a null dialog through, so callers must check
// for null before using the result.
QMessageBox* MainView::eraseAlert() const { return qobject_cast<QMessageBox*>(eraseAlert_->dialog()); }
QMessageBox* MainView::driveConfirmationAlert() const { return qobject_cast<QMessageBox*>(driveConfirmation_->dialog()); }
QMessageBox* MainView::cacheClearedAlert() const { return qobject_cast<QMessageBox*>(cacheCleared_->dialog()); }
QMessageBox* MainView::developerModeAlert() const { return qobject_cast<QMessageBox*>(developerMode_->dialog()); }

void MainView::refresh()
{
    const bool unlocked = appState_.testerModeUnlocked();
    ClickableLabel& version = header_->versionLabel();
    // Rebuilt from versionText() rather than appended to the current text, so repeated refreshes
    // do not pile up suffixes: "v26.0.0" becomes "v26.0.0 (Dev)" however often this runs.
    version.setText(ScreenHeader::versionText() + (unlocked ? QStringLiteral(" (Dev)") : QString()));
    setLabelColor(&version, unlocked ? kit::Color(brandGold()) : withOpacity(foreground(TextStyle::secondary), 0.6));
    // Follows the detected drive, so the button is disabled again when the orchestrator reports a
    // change and has no drive.
    updateDrive_->setEnabled(orchestrator_.detectedDrive().has_value());
    presentSheetsAndAlerts();
}

void MainView::presentSheetsAndAlerts()
{
    // offlineSheet_ is left out because setShowingOfflineFilePicker() syncs it; its flag does not
    // depend on AppState.
    for (FlagPresenter* presenter : {drivePicker_, eraseAlert_, driveConfirmation_, cacheCleared_, developerMode_})
        presenter->sync();
}

void MainView::chooseDiskImage()
{
    const std::optional<std::filesystem::path> image = desktop_.chooseDiskImage(window());
    if (!image)
        return; // the sheet stays open
    // The path is stored before the sheet's flag is cleared, so the choice is already in the state
    // when the sheet is synced.
    appState_.setOfflineDMGPath(*image);
    setShowingOfflineFilePicker(false);
}

void MainView::startUpdate()
{
    // The orchestrator refuses a second start or one without a drive by itself.
    orchestrator_.startUpdate(selectedMode(), appState_.offlineDMGPath());
}

void MainView::useThePendingDrive()
{
    // A copy rather than a reference, so the drive stays intact during the call below even if the
    // pending one is changed meanwhile. With nothing pending, nothing is selected.
    const std::optional<DriveInfo> drive = appState_.pendingRecoveryDrive();
    if (!drive)
        return;
    orchestrator_.selectRecoveryDrive(*drive);
    appState_.setPendingRecoveryDrive(std::nullopt);
}

void MainView::disableTesterMode()
{
    // Locking alone does not change the card's selection. If Tester stayed selected, the picker
    // would show no segment as selected while startUpdate() still passed the tester mode, so the
    // selection falls back to Online. Other selections are kept.
    appState_.resetTesterMode();
    if (modeCard_->selectedMode() == UpdateMode::tester)
        modeCard_->setSelectedMode(UpdateMode::online);
}

} // namespace quarn::updater::views
