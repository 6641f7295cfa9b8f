/*
 * Hands work from whichever thread posts it to the thread of the Qt application object. Posting
 * puts the work in a locked queue and sends one wake-up event to a runner object; the event loop
 * delivers that event, and the runner takes one piece off the front and runs it. Executor and
 * runner share ownership of the queue, so it outlasts whichever of them goes first.
 */
#include "core/Qt/QtMainThreadExecutor.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <deque>
#include <mutex>
#include <utility>

namespace quarn {

struct QtMainThreadExecutor::Queue {
    std::mutex mutex;
    std::deque<std::function<void()>> work;
};

namespace {

const QEvent::Type wakeUp = static_cast<QEvent::Type>(QEvent::registerEventType());

} // namespace

// Runs the oldest piece of queued work for each wake-up it receives.
class QtMainThreadExecutor::Runner : public QObject {
public:
    Runner(std::shared_ptr<Queue> queue, QObject* parent) : QObject(parent), queue_(std::move(queue)) {}

    bool event(QEvent* event) override
    {
        if (event->type() != wakeUp)
            return QObject::event(event);
        std::function<void()> next;
        {
            const std::lock_guard lock(queue_->mutex);
            if (queue_->work.empty())
                return true;
            next = std::move(queue_->work.front());
            queue_->work.pop_front();
        }
        // Runs after the lock is released: the mutex is not recursive, so work that itself posts
        // more work would otherwise lock it twice on one thread.
        next();
        return true;
    }

private:
    std::shared_ptr<Queue> queue_;
};

// Without an application object the runner stays null, and post() then drops whatever it is given.
QtMainThreadExecutor::QtMainThreadExecutor()
    : queue_(std::make_shared<Queue>()),
      runner_(QCoreApplication::instance() ? new Runner(queue_, QCoreApplication::instance()) : nullptr)
{
}

QtMainThreadExecutor::~QtMainThreadExecutor()
{
    // Work still queued runs all the same: the runner then stays until the
    // application takes it along, as it does when this goes on another thread.
    const std::lock_guard lock(queue_->mutex);
    if (runner_ && queue_->work.empty() && QThread::currentThread() == runner_->thread())
        delete runner_.data();
}

void QtMainThreadExecutor::post(std::function<void()> work)
{
    QObject* runner = runner_.data();
    if (!runner || !QCoreApplication::instance())
        return;
    {
        const std::lock_guard lock(queue_->mutex);
        // Queued before the wake-up is sent, so the runner finds the work when the event arrives.
        queue_->work.push_back(std::move(work));
    }
    QCoreApplication::postEvent(runner, new QEvent(wakeUp));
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
