#include "core/Qt/QtMainThreadExecutor.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace quarn {

void QtMainThreadExecutor::post(std::function<void()> work)
{
    if (QCoreApplication* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
}

bool QtMainThreadExecutor::isMainThread() const
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

void QtMainThreadExecutor::install()
{
    mainThread::setExecutor(std::make_shared<QtMainThreadExecutor>());
}

void QtMainThreadExecutor::installUnlessSet()
{
    mainThread::setExecutorUnlessSet(std::make_shared<QtMainThreadExecutor>());
}

} // namespace quarn
