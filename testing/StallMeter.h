#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <functional>

namespace quarn::testing {

// How long the main thread went without handling events: a timer ticks every
// 5 ms and the longest gap between two ticks is kept, both as time passed and
// as processor time the thread used within one gap. The first grows with the
// machine's load (the thread waits its turn); the second hardly does. Runs
// while the caller runs the event loop.
class StallMeter {
public:
    StallMeter()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            longest_ = std::max(longest_, clock_.restart());
            const double now = processorMilliseconds();
            busiest_ = std::max(busiest_, now - processorAtTick_);
            processorAtTick_ = now;
        });
        timer_.start(5);
        reset();
    }

    // Starts a new measurement.
    void reset()
    {
        longest_ = 0;
        busiest_ = 0;
        clock_.restart();
        processorAtTick_ = processorMilliseconds();
    }

    // The longest gap in milliseconds, the one still open included.
    qint64 longest() const { return std::max(longest_, clock_.elapsed()); }
    // The most processor time, in milliseconds, used within one gap.
    double busiest() const { return std::max(busiest_, processorMilliseconds() - processorAtTick_); }

    // Processor time the calling thread has used.
    static double processorMilliseconds()
    {
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longest_ = 0;
    double processorAtTick_ = 0;
    double busiest_ = 0;
};

// Runs `step`, then the event loop for 300 ms, enough for its scheduled work
// and repaints; the most processor time the main thread used in one stall.
inline double busiestStallIn(const std::function<void()>& step)
{
    StallMeter meter;
    step();
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return meter.busiest();
}

} // namespace quarn::testing
