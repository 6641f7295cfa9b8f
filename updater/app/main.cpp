#include "core/Qt/QtMainThreadExecutor.h"
#include "updater/app/OrchestratorFactory.h"
#include "updater/app/QUARNVESKUpdaterApp.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    quarn::QtMainThreadExecutor::install();
    quarn::updater::QUARNVESKUpdaterApp updater(quarn::updater::makeUpdateOrchestrator);
    updater.openWindow();
    return QApplication::exec();
}
