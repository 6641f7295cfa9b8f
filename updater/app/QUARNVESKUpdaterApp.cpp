/*
 * Opens the updater's windows and decides when the process ends. The first call that needs the
 * orchestrator makes it through the factory, and its change signal then drives the lock that keeps
 * the event loop alive during a run. A start that must not update shows one alert instead, and
 * closing that alert sets the exit status. A termination signal rejects the alert if there is one,
 * quits at once when no run is active, and otherwise closes the open windows one by one.
 */
#include "updater/app/QUARNVESKUpdaterApp.h"

#include "designkit/QuarnDesignKit.h"
#include "designkit/Theme/BoundedText.h"
#include "designkit/Theme/ViewHelpers.h"
#include "updater/app/TerminationSignals.h"
#include "updater/app/UpdaterWindow.h"
#include "updater/app/Views/Alert.h"
#include "updater/core/Orchestrator/UpdateOrchestrator.h"
#include "updater/core/UpdaterLog.h"

#include <QCoreApplication>

#include <cstring>
#include <string>

namespace quarn::updater {

QString UnusableLockAlertText::message(const InstanceLockError& failure)
{
    // Both values go into one call of arg, which fills the two places in a single pass, so a path
    // that itself contains "%2" is not filled in again.
    return QStringLiteral("QUARN VESK Updater cannot use its lock file %1: %2. The lock makes sure that only one "
                          "update runs on this Mac at a time, so this updater quits when you close this alert, "
                          "without changing anything. Once the file or its folder is put right, start the updater "
                          "again.")
        // The path, and why, which can name its folder, are quoted on a line
        // each, their ends kept: the sentences after them say what to do.
        .arg(kit::boundedQuote(QString::fromStdString(failure.file().string()), kit::KeptEnd::tail),
             kit::boundedQuote(QString::fromStdString(failure.reason()), kit::KeptEnd::tail));
}

QUARNVESKUpdaterApp::QUARNVESKUpdaterApp(OrchestratorFactory makeOrchestrator,
                                         const platform::MacPlatform* runningSystem)
    : makeOrchestrator_(std::move(makeOrchestrator))
    , terminationSignals_(new TerminationSignals(this))
{
    kit::QuarnDesignKit::initlize();
    if (runningSystem)
        kit::followRunningSystem(*runningSystem);
    connect(terminationSignals_, &TerminationSignals::received, this, &QUARNVESKUpdaterApp::quitOnSignal);
}

// A window that was closed has deleted itself and left a null pointer here, and deleting null does
// nothing. The orchestrator is a member, so it is destroyed after this body has run.
QUARNVESKUpdaterApp::~QUARNVESKUpdaterApp()
{
    // Windows go before the orchestrator they show.
    for (const QPointer<UpdaterWindow>& window : windows_)
        delete window.data();
}

UpdateOrchestrator& QUARNVESKUpdaterApp::orchestrator()
{
    if (!orchestrator_) {
        orchestrator_ = makeOrchestrator_();
        connect(orchestrator_.get(), &UpdateOrchestrator::changed, this,
                &QUARNVESKUpdaterApp::keepRunningUntilTheRunEnds);
    }
    return *orchestrator_;
}

void QUARNVESKUpdaterApp::keepRunningUntilTheRunEnds()
{
    // Runs at each change the orchestrator reports, so it has to bear repeats: a second change in
    // the same run finds the locker already held, and a change while idle resets an empty pointer.
    if (!orchestrator_->isRunning())
        runLock_.reset();
    else if (!runLock_)
        runLock_ = std::make_unique<QEventLoopLocker>();
}

// As closing the last window does, with nobody asked: a signal may come from
// a terminal long gone or from a system shutting down.
void QUARNVESKUpdaterApp::quitOnSignal(int signal)
{
    // Tests the member instead of calling orchestrator(), which would make one just to log a
    // signal.
    if (orchestrator_) {
        // The name comes without its prefix, "TERM" for SIGTERM, and is null for a number the
        // library does not know, which is then logged as a number.
        const char* name = ::sigabbrev_np(signal);
        logMessage(orchestrator_->logStore(), name != nullptr ? "Received SIG" + std::string(name)
                                                              : "Received signal " + std::to_string(signal));
    }
    if (startAlert_) {
        // As closing it does, with its status.
        startAlert_->reject();
        return;
    }
    if (!orchestrator_ || !orchestrator_->isRunning()) {
        // Also ends a dialog's own event loop, which a closed window would leave running.
        QCoreApplication::quit();
        return;
    }
    // While another window is visible a close goes through unasked, so of three windows the first
    // two just close and the third settles what happens to the run. With no window left the loop
    // does nothing, and the run goes on to its end.
    for (UpdaterWindow* window : windows())
        window->closeWithoutAsking();
}

UpdaterWindow& QUARNVESKUpdaterApp::openWindow()
{
    auto* window = new UpdaterWindow(orchestrator());
    connect(window, &UpdaterWindow::newWindowRequested, this, [this] { openWindow(); });
    // Drops the entries of windows that have gone, so the list does not grow with each window
    // opened; the rest keep their order, oldest first.
    std::erase_if(windows_, [](const QPointer<UpdaterWindow>& open) { return open.isNull(); });
    windows_.emplace_back(window);
    window->show();
    return *window;
}

void QUARNVESKUpdaterApp::showThatAnotherUpdaterRuns()
{
    showInPlaceOfWindows(AnotherUpdaterAlertText::title, AnotherUpdaterAlertText::message, 0);
}

void QUARNVESKUpdaterApp::showThatTheLockCannotBeUsed(const InstanceLockError& failure)
{
    showInPlaceOfWindows(UnusableLockAlertText::title, UnusableLockAlertText::message(failure), 1);
}

void QUARNVESKUpdaterApp::showInPlaceOfWindows(const QString& title, const QString& message, int exitStatus)
{
    // Just the dialog is kept from the presentation, since its one button has no action to run.
    // The reject role also makes that button the default and the one Escape presses.
    startAlert_.reset(
        views::makeAlert(nullptr, title, message, {{AnotherUpdaterAlertText::button, QMessageBox::RejectRole, {}}}).dialog);
    // An exit asked for before the event loop runs has no effect. The queued call waits for the
    // loop, so an alert closed that early still ends the application with its status.
    connect(startAlert_.get(), &QDialog::finished, QCoreApplication::instance(),
            [exitStatus] { QCoreApplication::exit(exitStatus); }, Qt::QueuedConnection);
    startAlert_->show();
}

std::vector<UpdaterWindow*> QUARNVESKUpdaterApp::windows() const
{
    std::vector<UpdaterWindow*> open;
    for (const QPointer<UpdaterWindow>& window : windows_)
        if (!window.isNull())
            open.push_back(window.data());
    return open;
}

} // namespace quarn::updater
