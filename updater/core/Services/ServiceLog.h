#pragma once

#include "core/Utils/QLogger.h"
#include "updater/core/LogStore.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <exception>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace quarn::updater {

// How a service of the updater logs: each message goes to the core logger and
// then to the log store, on the store's thread (the main thread), in the order
// the service logs them. From another thread the pair is queued there without
// waiting, so a service that holds its own lock can never deadlock against a
// main thread that is calling into the same service.
class ServiceLog {
public:
    explicit ServiceLog(LogStore& logStore = LogStore::shared()) : logStore_(&logStore) {}

    void operator()(std::string message, QLogger::LogLevel level = QLogger::LogLevel::info) const;

private:
    LogStore* logStore_;
};

// Where a service's messages go, for code that takes any destination (tests
// collect the lines themselves); a ServiceLog is the usual one.
using LogFunction = std::function<void(std::string message, QLogger::LogLevel level)>;

// What a piece of background work ended with: its value or its failure.
template <typename Result>
using Outcome = std::variant<Result, std::exception_ptr>;

// Runs `work` on a worker thread and hands its outcome to `apply` on the main
// thread, while `receiver` (a main-thread object) still exists. Everything `work`
// posted to that thread before it returned (its log lines) is applied first.
// When the receiver is gone by then, the outcome is dropped.
template <typename Work, typename Apply>
void runOffMainThread(QObject& receiver, Work work, Apply apply)
{
    using Result = std::invoke_result_t<Work&>;
    QPointer<QObject> target(&receiver);
    QThreadPool::globalInstance()->start([target, work = std::move(work), apply = std::move(apply)]() mutable {
        Outcome<Result> outcome = std::exception_ptr();
        try {
            outcome = work();
        } catch (...) {
            outcome = std::current_exception();
        }
        // Posted to the application object, which outlives the receiver; the
        // receiver is looked at only on its own thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [target, apply = std::move(apply), outcome = std::move(outcome)]() mutable {
                if (target)
                    apply(std::move(outcome));
            },
            Qt::QueuedConnection);
    });
}

} // namespace quarn::updater
