/*
 * Measures how late a repeating timer fires on one thread, and records what that thread was doing
 * while it was held up. Each beat stores its time in an atomic heartbeat; a watchdog thread polls
 * it and, once it is overdue, reads the thread's /proc entries and signals it to record its own
 * stack. Both sides key a stall by the beat before it, which is how stop() joins the watchdog's
 * samples to the stalls beat() measured. start(), the beats and stop() belong on the watched
 * thread, since thread ID and usage are taken from the caller. Addresses become names only in
 * stop(), when the measuring is over.
 */
#include "updater/app/tests/e2e/MainThreadStallProbe.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace quarn::updater::e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Seconds and microseconds add up: 2 s and 500 µs give 2,000,500 µs.
std::chrono::microseconds toMicroseconds(const timeval& time)
{
    return std::chrono::seconds(time.tv_sec) + std::chrono::microseconds(time.tv_usec);
}

// The stack the main thread records when the watchdog signals it. Only the
// handler writes the frames, and only between the watchdog's request and
// the handler's answer; the watchdog reads them after the answer.
const int stackSignal = SIGRTMIN + 7;
constexpr int maximumFrames = 64;
void* capturedFrames[maximumFrames];
// -1 means the handler has not answered yet; zero or more is its answer.
std::atomic<int> capturedFrameCount{-1};
std::atomic<Clock::rep> capturedAt{0};

// Async-signal-safe: backtrace() once its unwinder is loaded (start() calls it
// first), clock_gettime, and atomics.
void captureStack(int)
{
    // The signal may land between a failed call and the interrupted code's look at errno, so the
    // handler puts the old value back.
    const int savedErrno = errno;
    const int count = ::backtrace(capturedFrames, maximumFrames);
    capturedAt.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    // Stored last and with release order: a watchdog that reads this count with acquire also sees
    // the frames and the time written before it.
    capturedFrameCount.store(count, std::memory_order_release);
    errno = savedErrno;
}

// Gives an empty string when the file is empty or can't be opened, so an unreadable /proc entry
// leaves its field blank and the sample goes on.
std::string firstLine(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// Puts a kernel stack on one line, in the file's order: "[<0>] a+0x1/0x9" and "[<0>] b+0x2/0x9"
// become "a+0x1/0x9 < b+0x2/0x9". The kernel shows this file to privileged readers only; for
// others the result is empty.
std::string joinedLines(const std::string& path)
{
    std::ifstream file(path);
    std::string joined;
    for (std::string line; std::getline(file, line);) {
        // "[<0>] balance_dirty_pages+0x5a5/0xd00": the function is enough.
        if (const auto bracket = line.find("] "); bracket != std::string::npos)
            line.erase(0, bracket + 2);
        joined += (joined.empty() ? "" : " < ") + line;
    }
    return joined;
}

// The function name and source line of each frame: addr2line for the code with
// debug information (ours), the dynamic symbol table for the rest.
std::vector<std::string> symbolise(const std::vector<void*>& frames)
{
    struct Frame {
        std::string module;
        std::uintptr_t offset = 0;
        std::string symbol;
        std::string resolved;
    };
    std::vector<Frame> described(frames.size());
    // Frame indices grouped by module, so that addr2line runs once per module and its answers
    // still find their way back to the right frames.
    std::map<std::string, std::vector<std::size_t>> byModule;
    // The first frame is the interrupted instruction itself, so its address is used as it is. The
    // later ones step back one byte: a return address 0x1005 is looked up as 0x1004, inside the
    // call, as 0x1005 may already belong to the next source line.
    for (std::size_t index = 0; index < frames.size(); ++index) {
        Dl_info info{};
        // A return address: the call is the byte before it.
        const auto address = reinterpret_cast<std::uintptr_t>(frames[index]) - (index == 0 ? 0 : 1);
        // An address in no loaded module is shown as bare hex. It joins no module group, so
        // addr2line is not asked about it.
        if (::dladdr(reinterpret_cast<void*>(address), &info) == 0 || info.dli_fname == nullptr) {
            std::ostringstream unknown;
            unknown << "0x" << std::hex << address;
            described[index].resolved = unknown.str();
            continue;
        }
        described[index].module = info.dli_fname;
        // The module's load address differs from run to run, so it is taken off: 0x7f0000401234 in
        // a module loaded at 0x7f0000400000 gives 0x1234.
        described[index].offset = address - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
        if (info.dli_sname != nullptr) {
            int status = 0;
            // The demangler returns a malloc'ed string, hence free as the deleter. It reports a
            // nonzero status for a plain C name, which is then kept as it stands.
            std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status),
                                                                  &std::free);
            described[index].symbol = status == 0 ? demangled.get() : info.dli_sname;
        }
        byModule[described[index].module].push_back(index);
    }
    for (const auto& [module, indices] : byModule) {
        std::string command = "addr2line -C -f -e '" + module + "'";
        for (const std::size_t index : indices) {
            std::ostringstream address;
            address << " 0x" << std::hex << described[index].offset;
            command += address.str();
        }
        FILE* output = ::popen(command.c_str(), "r");
        if (output == nullptr)
            continue;
        char buffer[4096];
        // With -f, addr2line prints two lines per address, function then place, in the order the
        // addresses were given. Both must be read for each index, or later frames would get the
        // wrong names.
        for (const std::size_t index : indices) {
            std::string function, place;
            if (std::fgets(buffer, sizeof buffer, output) != nullptr)
                function = buffer;
            if (std::fgets(buffer, sizeof buffer, output) != nullptr)
                place = buffer;
            while (!function.empty() && function.back() == '\n')
                function.pop_back();
            while (!place.empty() && place.back() == '\n')
                place.pop_back();
            if (function != "??")
                described[index].resolved = function + (place.starts_with("??") ? "" : " at " + place);
        }
        ::pclose(output);
    }
    std::vector<std::string> lines;
    for (const Frame& frame : described) {
        std::ostringstream line;
        if (!frame.resolved.empty())
            line << frame.resolved;
        else
            line << (frame.symbol.empty() ? "?" : frame.symbol);
        // Keeps the file name only, "/usr/lib/libx.so" becoming "libx.so". Without a slash, npos +
        // 1 wraps to 0 and the whole name stays.
        if (!frame.module.empty())
            line << " [" << frame.module.substr(frame.module.rfind('/') + 1) << "+0x" << std::hex << frame.offset << "]";
        lines.push_back(line.str());
    }
    return lines;
}

} // namespace

MainThreadStallProbe::MainThreadStallProbe(std::function<std::string()> describe, QObject* parent)
    : QObject(parent), describe_(std::move(describe))
{
    // Qt's default coarse timer may drift by some percent of the interval, which would count as
    // lateness here.
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(interval);
    connect(&timer_, &QTimer::timeout, this, &MainThreadStallProbe::beat);
}

// RUSAGE_THREAD reports on the calling thread, so the watchdog can't call this for the watched
// one. The values are running totals; beat() takes differences.
MainThreadStallProbe::ThreadUsage MainThreadStallProbe::currentUsage()
{
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return {toMicroseconds(usage.ru_utime) + toMicroseconds(usage.ru_stime), usage.ru_nivcsw, usage.ru_nvcsw,
            usage.ru_majflt};
}

void MainThreadStallProbe::start()
{
    longest_ = {};
    sampled_.clear();
    samples_.clear();
    mainThreadId_ = static_cast<int>(::gettid());
    // Loads the unwinder now: the first backtrace() may allocate, which a signal handler must not.
    void* warmUp[4];
    (void)::backtrace(warmUp, 4);
    struct sigaction action {};
    action.sa_handler = captureStack;
    // Lets many system calls the signal interrupts resume rather than fail with EINTR in the code
    // being watched.
    action.sa_flags = SA_RESTART;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(stackSignal, &action, nullptr);

    // The first beat is set before the watchdog starts, which would otherwise measure lateness
    // from an old or unset heartbeat.
    lastBeat_ = Clock::now();
    heartbeat_.store(lastBeat_.time_since_epoch().count());
    lastUsage_ = currentUsage();
    lastDescription_ = describe_ ? describe_() : std::string();
    timer_.start();
    watchdog_ = std::jthread([this](std::stop_token stopToken) { watch(stopToken); });
}

void MainThreadStallProbe::stop()
{
    // A last beat by hand counts a delay still under way, which the timer has had no chance to
    // report.
    beat();
    timer_.stop();
    // Assigning an empty jthread requests a stop and joins the old thread, so samples_ can be read
    // below without its mutex.
    watchdog_ = {};
    for (MainThreadStall& stall : sampled_) {
        const auto found = samples_.find(stall.began.time_since_epoch().count());
        if (found == samples_.end())
            continue;
        stall.sample = found->second;
        std::vector<void*> frames;
        for (const std::uintptr_t address : stall.sample->frames)
            frames.push_back(reinterpret_cast<void*>(address));
        stall.sample->userStack = symbolise(frames);
        // longest_ is a separate copy of its stall, so it needs the sample as well.
        if (stall.began == longest_.began)
            longest_.sample = stall.sample;
    }
    samples_.clear();
}

void MainThreadStallProbe::beat()
{
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    const auto now = Clock::now();
    const ThreadUsage usage = currentUsage();
    // Only the time beyond the interval counts: with an interval of 10 ms, a gap of 250 ms is 240
    // ms late. A beat that comes early gives a negative value.
    const auto late = duration_cast<milliseconds>(now - lastBeat_) - interval;
    // The description and start come from the previous beat, so they tell the state the stall set
    // out from, not the one it left behind.
    const MainThreadStall stall{late,
                                duration_cast<milliseconds>(usage.processorTime - lastUsage_.processorTime),
                                usage.involuntarySwitches - lastUsage_.involuntarySwitches,
                                usage.voluntarySwitches - lastUsage_.voluntarySwitches,
                                usage.majorPageFaults - lastUsage_.majorPageFaults,
                                lastDescription_,
                                lastBeat_,
                                std::nullopt};
    if (late > sampleAfter)
        sampled_.push_back(stall);
    if (late > longest_.duration)
        longest_ = stall;
    lastBeat_ = now;
    heartbeat_.store(now.time_since_epoch().count());
    lastUsage_ = usage;
    lastDescription_ = describe_ ? describe_() : std::string();
}

void MainThreadStallProbe::watch(std::stop_token stopToken)
{
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    const std::string wchanFile = "/proc/self/task/" + std::to_string(mainThreadId_) + "/wchan";
    while (!stopToken.stop_requested()) {
        std::this_thread::sleep_for(milliseconds(5));
        const Clock::rep beatTime = heartbeat_.load();
        const auto late = duration_cast<milliseconds>(Clock::now() - Clock::time_point(Clock::duration(beatTime))) - interval;
        if (late <= sampleAfter)
            continue;
        {
            const std::lock_guard lock(sampleMutex_);
            // One full sample per stall, found by its beat; later rounds add just the kernel wait
            // channel, at most 100 times, which at 5 ms a round covers at least half a second.
            if (const auto taken = samples_.find(beatTime); taken != samples_.end()) {
                if (taken->second.laterWchans.size() < 100)
                    taken->second.laterWchans.push_back(firstLine(wchanFile));
                continue;
            }
        }
        // Taken without the lock, since it may wait two seconds for the signal's answer.
        StallSample taken = sample(late);
        const std::lock_guard lock(sampleMutex_);
        samples_.emplace(beatTime, std::move(taken));
    }
}

StallSample MainThreadStallProbe::sample(std::chrono::milliseconds late)
{
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    const std::string task = "/proc/self/task/" + std::to_string(mainThreadId_);
    StallSample taken;
    taken.lateWhenTaken = late;
    // "<tid> (<name>) <state> ...": the name may hold spaces, the state follows its ")".
    const std::string stat = firstLine(task + "/stat");
    // The last ") " is the one that ends the name: "12 (a) b) S 1" gives S.
    if (const auto close = stat.rfind(") "); close != std::string::npos && close + 2 < stat.size())
        taken.state = stat[close + 2];
    // The /proc entries are read before the signal is sent, because the signal can wake the thread
    // from the very wait they are to show.
    taken.wchan = firstLine(task + "/wchan");
    taken.syscall = firstLine(task + "/syscall");
    taken.kernelStack = joinedLines(task + "/stack");

    const Clock::rep beatTime = heartbeat_.load();
    // Cleared before the request, or the previous sample's count would pass for this one's answer.
    capturedFrameCount.store(-1);
    const auto asked = Clock::now();
    if (::syscall(SYS_tgkill, ::getpid(), mainThreadId_, stackSignal) != 0)
        return taken;
    // A thread in an uninterruptible kernel wait can't run the handler until that wait ends, hence
    // the limit. Without an answer the sample keeps its /proc part and has no frames.
    while (capturedFrameCount.load(std::memory_order_acquire) < 0 && Clock::now() - asked < std::chrono::seconds(2))
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    const int count = capturedFrameCount.load(std::memory_order_acquire);
    if (count < 0)
        return taken;
    taken.signalAnsweredAfter = duration_cast<milliseconds>(Clock::time_point(Clock::duration(capturedAt.load())) - asked);
    // A beat between the request and this check means the frames may show code that ran after the
    // stall.
    taken.answeredAfterTheStall = heartbeat_.load() != beatTime;
    // Addresses now, names after the run: naming runs addr2line.
    // The first frame is the handler, the second the signal trampoline.
    for (int frame = 2; frame < count; ++frame)
        taken.frames.push_back(reinterpret_cast<std::uintptr_t>(capturedFrames[frame]));
    return taken;
}

} // namespace quarn::updater::e2e
