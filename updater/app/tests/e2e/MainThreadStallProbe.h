#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

namespace quarn::updater::e2e {

// A heartbeat on the main thread: a timer due every few milliseconds. When the
// main thread is busy the beats come late; the longest gap between two beats,
// less the interval, is the longest time the window could not redraw or
// answer a click.
class MainThreadStallProbe : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds interval{5};

    explicit MainThreadStallProbe(QObject* parent = nullptr);

    void start();
    void stop();
    std::chrono::milliseconds longestStall() const { return longestStall_; }

private:
    void beat();

    QTimer timer_;
    std::chrono::steady_clock::time_point lastBeat_;
    std::chrono::milliseconds longestStall_{0};
};

} // namespace quarn::updater::e2e
