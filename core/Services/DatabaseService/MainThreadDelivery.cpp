/*
 * Keeps one process-wide executor behind a mutex and forwards tasks to it, so setting and
 * delivering may happen on different threads.
 */
#include "core/Services/DatabaseService/MainThreadDelivery.h"

#include "core/Utils/QLogger.h"

#include <mutex>

namespace quarn {
namespace {

std::mutex executorMutex;
MainThreadExecutor& currentExecutor()
{
    static MainThreadExecutor executor;
    return executor;
}

} // namespace

void setMainThreadExecutor(MainThreadExecutor executor)
{
    const std::lock_guard lock(executorMutex);
    currentExecutor() = std::move(executor);
}

void deliverOnMainThread(std::function<void()> task)
{
    MainThreadExecutor executor;
    {
        // The executor is copied under the lock and called after its release, so a task run at
        // once can deliver again without deadlock.
        const std::lock_guard lock(executorMutex);
        executor = currentExecutor();
    }
    if (!executor) {
        QLogger::log("❌ No main-thread executor set; a main-thread task was dropped", QLogger::LogLevel::error);
        return;
    }
    executor(std::move(task));
}

} // namespace quarn
