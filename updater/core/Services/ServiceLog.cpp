/*
 * Builds a logger that picks between a direct and a queued call by comparing threads; it keeps a
 * bare pointer, so the store must outlive every copy of it.
 */
#include "updater/core/Services/ServiceLog.h"

#include "updater/core/UpdaterLog.h"

#include <QThread>

namespace quarn::updater {

LogFunction mainThreadLog(LogStore& logStore)
{
    return [store = &logStore](std::string message, QLogger::LogLevel level) {
        if (QThread::currentThread() == store->thread()) {
            logMessage(*store, message, level);
            return;
        }
        QMetaObject::invokeMethod(
            store, [store, message = std::move(message), level] { logMessage(*store, message, level); },
            Qt::QueuedConnection);
    };
}

} // namespace quarn::updater
