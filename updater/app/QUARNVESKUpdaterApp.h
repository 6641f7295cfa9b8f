#pragma once

#include "updater/core/Orchestrator/UpdateOrchestrator.h"
#include "updater/core/Utils/InstanceLock.h"

#include <QDialog>
#include <QEventLoopLocker>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace quarn::updater {

class TerminationSignals;
class UpdaterWindow;

// The alert a start shows in place of its window while another updater, or
// the helper of one, runs on the Mac.
namespace AnotherUpdaterAlertText {
inline const QString title = QStringLiteral("Another Updater Is Running");
inline const QString message = QStringLiteral(
    "QUARN VESK Updater is already running on this Mac, or a drive it updates is still being written. Only one "
    "update can run at a time, so this updater quits when you close this alert.");
inline const QString button = QStringLiteral("Quit");
} // namespace AnotherUpdaterAlertText

// The alert a start shows in place of its window when the Mac's updater lock
// cannot be used; its message names the lock's file and why.
namespace UnusableLockAlertText {
inline const QString title = QStringLiteral("The Updater Cannot Start");
QString message(const InstanceLockError& failure);
} // namespace UnusableLockAlertText

// The updater as an application: it registers the design kit's fonts and
// sets the kit's system version before anything is drawn, owns the one UpdateOrchestrator of the process (made
// when the first window asks for it) and opens the windows of its one window
// group, all on that orchestrator. A run whose last window was closed (by
// "Quit" before the write) still ends in order and logs its end before the
// application quits. SIGTERM, SIGINT and SIGHUP quit it as closing its last
// window does, answered at once (UpdaterWindow::closeWithoutAsking). Needs a
// QApplication.
class QUARNVESKUpdaterApp : public QObject {
    Q_OBJECT
public:
    using OrchestratorFactory = std::function<std::unique_ptr<UpdateOrchestrator>()>;

    // The kit draws for the version of `runningSystem`, the Mac the updater
    // runs on; without one it keeps the version it assumes.
    explicit QUARNVESKUpdaterApp(OrchestratorFactory makeOrchestrator,
                                 const platform::MacPlatform* runningSystem = nullptr);
    ~QUARNVESKUpdaterApp() override;

    // Opens and shows a new window of the group.
    UpdaterWindow& openWindow();
    // In place of any window, the alert that another updater runs on the Mac;
    // the application ends once it is closed, or at a termination signal.
    // Makes no orchestrator, so nothing is logged, checked or changed.
    void showThatAnotherUpdaterRuns();
    // In place of any window, the alert that the Mac's updater lock cannot be
    // used; the application ends with status 1 once it is closed, or at a
    // termination signal. Makes no orchestrator either.
    void showThatTheLockCannotBeUsed(const InstanceLockError& failure);

    // The process's orchestrator, made on first use and kept until the end.
    UpdateOrchestrator& orchestrator();

    // The windows still open, oldest first.
    std::vector<UpdaterWindow*> windows() const;

private:
    void keepRunningUntilTheRunEnds();
    // The one alert of a start that opens no window; the application ends
    // with `exitStatus` once it is closed, or at a termination signal.
    void showInPlaceOfWindows(const QString& title, const QString& message, int exitStatus);
    void quitOnSignal(int signal);

    OrchestratorFactory makeOrchestrator_;
    // Held while a run is active, so that the application's loop outlives
    // its last window until the run has ended.
    std::unique_ptr<QEventLoopLocker> runLock_;
    std::unique_ptr<UpdateOrchestrator> orchestrator_;
    std::vector<QPointer<UpdaterWindow>> windows_;
    std::unique_ptr<QDialog> startAlert_;
    TerminationSignals* terminationSignals_;
};

} // namespace quarn::updater
