#pragma once

#include "updater/core/Utils/ObservableObject.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace quarn::updater::testing {

// The test program's one application object, made on first use on the thread
// that runs the tests, which makes it the main thread.
inline QCoreApplication& mainThreadApplication()
{
    static int argc = 1;
    static char name[] = "quarn_updater_core_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    return application;
}

// Runs the main thread's event loop until `condition` holds after a change of
// `object`, or until a generous time limit passes; returns the condition.
inline bool processEventsUntil(ObservableObject& object, const std::function<bool()>& condition)
{
    mainThreadApplication();
    if (condition())
        return true;
    QEventLoop loop;
    QObject::connect(&object, &ObservableObject::changed, &loop, [&] {
        if (condition())
            loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    return condition();
}

} // namespace quarn::updater::testing
