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

// Where a service's messages go: each one to the core logger and then, with the
// same text, to the updater's log store.
using LogFunction = std::function<void(std::string message, QLogger::LogLevel level)>;

// A LogFunction usable from any thread: called on the log store's (main) thread
// it logs at once; called elsewhere it hands the message to that thread without
// waiting, and messages arrive in the order they were sent.
LogFunction mainThreadLog(LogStore& logStore);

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
