#include "core/Qt/QtMainThreadExecutor.h"
#include "updater/app/OrchestratorFactory.h"
#include "updater/app/QUARNVESKUpdaterApp.h"
#include "platform/MacPlatform.h"
#include "platform/ThreadsAtExit.h"

#include <QApplication>

int main(int argc, char** argv)
{
    quarn::platform::awaitOtherThreadsAtExit();
    QApplication application(argc, argv);
    quarn::QtMainThreadExecutor::install();
    quarn::updater::QUARNVESKUpdaterApp updater(quarn::updater::makeUpdateOrchestrator,
                                                &quarn::platform::MacPlatform::current());
    updater.openWindow();
    return QApplication::exec();
}
