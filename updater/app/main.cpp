/*
 * Starts the updater: tries to take its lock, shows the screen that fits the outcome, then runs
 * the event loop.
 */
#include "core/Qt/QtMainThreadExecutor.h"
#include "updater/app/OrchestratorFactory.h"
#include "updater/app/QUARNVESKUpdaterApp.h"
#include "platform/MacPlatform.h"
#include "platform/ThreadsAtExit.h"

#include <QApplication>

#include <optional>

int main(int argc, char** argv)
{
    quarn::platform::awaitOtherThreadsAtExit();
    QApplication application(argc, argv);
    quarn::QtMainThreadExecutor::install();
    // Before the log file opens or anything is checked: a second updater, or
    // one without a usable lock, changes nothing.
    std::optional<quarn::updater::InstanceLock> lock;
    // Filled only when taking the lock throws; if both optionals stay empty, another updater is
    // reported.
    std::optional<quarn::updater::InstanceLockError> unusableLock;
    try {
        lock = quarn::updater::takeUpdaterLock();
    } catch (const quarn::updater::InstanceLockError& failure) {
        unusableLock = failure;
    }
    // The factory dereferences `lock` when called, so it must not run without one. Declared before
    // `updater`, `lock` is destroyed after it, which keeps the captured reference valid.
    quarn::updater::QUARNVESKUpdaterApp updater([&lock] { return quarn::updater::makeUpdateOrchestrator(*lock); },
                                                &quarn::platform::MacPlatform::current());
    if (lock)
        updater.openWindow();
    else if (unusableLock)
        updater.showThatTheLockCannotBeUsed(*unusableLock);
    else
        updater.showThatAnotherUpdaterRuns();
    return QApplication::exec();
}
