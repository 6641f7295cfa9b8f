/*
 * Runs one pass of the Qt event loop under two single-shot timers, one starting the action and one
 * ending the loop at the limit; the guard's flag, not the exit status, tells a timeout from an
 * ordinary end.
 */
#include "testing/ApplicationRun.h"

#include <QApplication>
#include <QTimer>

namespace quarn::testing {

std::optional<int> runApplicationUntilItEnds(const std::function<void()>& action, std::chrono::milliseconds limit)
{
    QTimer first;
    first.setSingleShot(true);
    QObject::connect(&first, &QTimer::timeout, action);
    QTimer guard;
    guard.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&guard, &QTimer::timeout, [&timedOut] {
        timedOut = true;
        QApplication::exit(1);
    });
    first.start(0);
    guard.start(limit);
    const int status = QApplication::exec();
    QCoreApplication::removePostedEvents(qApp, QEvent::Quit);
    if (timedOut)
        return std::nullopt;
    return status;
}

} // namespace quarn::testing
