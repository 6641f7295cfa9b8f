#pragma once

#include "core/Utils/MainThread.h"

#include <QPointer>

#include <memory>

class QObject;

namespace quarn {

// The core's main thread in a Qt application: work is posted to the
// application object through its event loop. Work posted once the application
// object is gone is dropped (a waiting mainThread::sync then fails). The work
// waits in a queue of ours, under a lock that thread checkers see; only a
// wake-up, made and read inside Qt, crosses Qt's event queue.
class QtMainThreadExecutor : public MainThreadExecutor {
public:
    // Made on the main thread once the application object exists.
    QtMainThreadExecutor();
    ~QtMainThreadExecutor() override;

    void post(std::function<void()> work) override;
    bool isMainThread() const override;

    // Makes an executor the core's main thread; call once the application object exists.
    static void install();
    // The same unless the application has set a main thread of its own: what a
    // library that needs the core's main thread calls before it uses it.
    static void installUnlessSet();

private:
    struct Queue;
    class Runner;

    std::shared_ptr<Queue> queue_;
    // Lives on the main thread, a child of the application object, which takes it along when it goes.
    QPointer<QObject> runner_;
};

} // namespace quarn
