#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace quarn::testing {

// How long the main thread went without handling events: a timer ticks every
// 5 ms and the longest gap between two ticks is kept. Runs while the caller
// runs the event loop.
class StallMeter {
public:
    StallMeter()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { longest_ = std::max(longest_, clock_.restart()); });
        timer_.start(5);
        clock_.start();
    }

    // Starts a new measurement.
    void reset()
    {
        longest_ = 0;
        clock_.restart();
    }

    // The longest gap in milliseconds, the one still open included.
    qint64 longest() const { return std::max(longest_, clock_.elapsed()); }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longest_ = 0;
};

} // namespace quarn::testing
