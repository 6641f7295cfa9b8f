#pragma once

#include "core/Utils/MainThread.h"

namespace quarn {

// The core's main thread in a Qt application: work is posted to the
// application object through its event loop. Work posted once the application
// object is gone is dropped (a waiting mainThread::sync then fails).
class QtMainThreadExecutor : public MainThreadExecutor {
public:
    void post(std::function<void()> work) override;
    bool isMainThread() const override;

    // Makes an executor the core's main thread; call once the application object exists.
    static void install();
    // The same unless the application has set a main thread of its own: what a
    // library that needs the core's main thread calls before it uses it.
    static void installUnlessSet();
};

} // namespace quarn
