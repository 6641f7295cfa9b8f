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
    // Before the log file opens or anything is checked: a second updater changes nothing.
    const std::optional<quarn::updater::InstanceLock> lock = quarn::updater::takeUpdaterLock();
    quarn::updater::QUARNVESKUpdaterApp updater([&lock] { return quarn::updater::makeUpdateOrchestrator(*lock); },
                                                &quarn::platform::MacPlatform::current());
    if (lock)
        updater.openWindow();
    else
        updater.showThatAnotherUpdaterRuns();
    return QApplication::exec();
}
