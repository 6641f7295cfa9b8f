#include "updater/core/Services/ServiceLog.h"

#include "updater/core/UpdaterLog.h"

#include <QThread>

namespace quarn::updater {

void ServiceLog::operator()(std::string message, QLogger::LogLevel level) const
{
    if (QThread::currentThread() == logStore_->thread()) {
        logMessage(*logStore_, message, level);
        return;
    }
    // Events posted to one thread are delivered in posting order, so these
    // lines keep their place among the orchestrator's own.
    QMetaObject::invokeMethod(
        logStore_, [logStore = logStore_, message = std::move(message), level] { logMessage(*logStore, message, level); },
        Qt::QueuedConnection);
}

} // namespace quarn::updater
