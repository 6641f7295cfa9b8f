#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <string>

namespace quarn::updater::e2e {

// The longest gap the probe saw, with what the main thread did during it: the
// processor time it used (a busy thread), how often the system took the
// processor from it (a loaded machine) and how often it waited for a page of
// code or data to be read back from disk (memory pressure); a gap with none of
// these was spent waiting for something else.
struct MainThreadStall {
    std::chrono::milliseconds duration{0};
    std::chrono::milliseconds processorTime{0};
    long involuntarySwitches = 0;
    long majorPageFaults = 0;
    std::string during;
};

// A heartbeat on the main thread: a timer due every few milliseconds. When the
// main thread is busy the beats come late; the longest gap between two beats,
// less the interval, is the longest time the window could not redraw or
// answer a click.
class MainThreadStallProbe : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds interval{5};

    // `describe` names what the program is doing; it is asked at each beat.
    explicit MainThreadStallProbe(std::function<std::string()> describe = {}, QObject* parent = nullptr);

    void start();
    void stop();
    const MainThreadStall& longestStall() const { return longest_; }

private:
    struct ThreadUsage {
        std::chrono::microseconds processorTime{0};
        long involuntarySwitches = 0;
        long majorPageFaults = 0;
    };
    static ThreadUsage currentUsage();
    void beat();

    std::function<std::string()> describe_;
    QTimer timer_;
    std::chrono::steady_clock::time_point lastBeat_;
    ThreadUsage lastUsage_;
    std::string lastDescription_;
    MainThreadStall longest_;
};

} // namespace quarn::updater::e2e
