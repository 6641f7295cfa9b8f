#pragma once

#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quarn::updater::e2e {

// Where the main thread was while a stall lasted, taken by the probe's
// watchdog once the heartbeat is `MainThreadStallProbe::sampleAfter` late:
// the kernel's view from /proc (the function it sleeps in, the system call
// and the kernel stack, where readable), then the thread's own stack, taken
// by a signal that the main thread answers as soon as it is back in user space.
struct StallSample {
    std::chrono::milliseconds lateWhenTaken{0};
    char state = '?';           // R running, S sleeping, D waiting for disk, ...
    std::string wchan;          // the kernel function the thread sleeps in, or "0"
    std::string syscall;        // /proc/<tid>/syscall: number and arguments, or "running"
    std::string kernelStack;    // /proc/<tid>/stack (needs root), lines joined by " < "
    std::vector<std::uintptr_t> frames; // the user stack's addresses, innermost first
    std::vector<std::string> userStack; // the same, named once the probe has stopped
    // How long after the request the thread answered the signal, and whether
    // the stall had ended by then (the stack is then from after it).
    std::chrono::milliseconds signalAnsweredAfter{-1};
    bool answeredAfterTheStall = false;
    // The sleeping functions seen on each later look while the stall lasted.
    std::vector<std::string> laterWchans;
};

// The longest gap the probe saw, with what the main thread did during it: the
// processor time it used (a busy thread), how often the system took the
// processor from it (a loaded machine), how often it gave the processor up to
// wait and how often it waited for a page of code or data to be read back from
// disk (memory pressure); a gap with neither work, preemption nor page waits
// was spent waiting for something else, which `sample` names.
struct MainThreadStall {
    std::chrono::milliseconds duration{0};
    std::chrono::milliseconds processorTime{0};
    long involuntarySwitches = 0;
    long voluntarySwitches = 0;
    long majorPageFaults = 0;
    std::string during;
    std::chrono::steady_clock::time_point began;
    std::optional<StallSample> sample;
};

// A heartbeat on the main thread: a timer due every few milliseconds. When the
// main thread is busy the beats come late; the longest gap between two beats,
// less the interval, is the longest time the window could not redraw or
// answer a click. A watchdog thread watches the beats and samples the main
// thread during every stall longer than `sampleAfter`.
class MainThreadStallProbe : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds interval{5};
    static constexpr std::chrono::milliseconds sampleAfter{50};

    // `describe` names what the program is doing; it is asked at each beat.
    explicit MainThreadStallProbe(std::function<std::string()> describe = {}, QObject* parent = nullptr);

    // On the main thread.
    void start();
    void stop();
    const MainThreadStall& longestStall() const { return longest_; }
    // Every stall longer than `sampleAfter`, in order, with its sample once stopped.
    const std::vector<MainThreadStall>& sampledStalls() const { return sampled_; }

private:
    struct ThreadUsage {
        std::chrono::microseconds processorTime{0};
        long involuntarySwitches = 0;
        long voluntarySwitches = 0;
        long majorPageFaults = 0;
    };
    static ThreadUsage currentUsage();
    void beat();
    void watch(std::stop_token stopToken);
    StallSample sample(std::chrono::milliseconds late);

    std::function<std::string()> describe_;
    QTimer timer_;
    std::chrono::steady_clock::time_point lastBeat_;
    ThreadUsage lastUsage_;
    std::string lastDescription_;
    MainThreadStall longest_;
    std::vector<MainThreadStall> sampled_;

    int mainThreadId_ = 0;
    // The last beat's steady-clock time, for the watchdog.
    std::atomic<std::chrono::steady_clock::rep> heartbeat_{0};
    std::mutex sampleMutex_;
    // The watchdog's samples, by the beat each stall began after.
    std::map<std::chrono::steady_clock::rep, StallSample> samples_;
    std::jthread watchdog_;
};

} // namespace quarn::updater::e2e
