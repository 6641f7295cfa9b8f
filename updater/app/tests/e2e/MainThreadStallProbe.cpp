#include "updater/app/tests/e2e/MainThreadStallProbe.h"

#include <sys/resource.h>

namespace quarn::updater::e2e {

namespace {

std::chrono::microseconds toMicroseconds(const timeval& time)
{
    return std::chrono::seconds(time.tv_sec) + std::chrono::microseconds(time.tv_usec);
}

} // namespace

MainThreadStallProbe::MainThreadStallProbe(std::function<std::string()> describe, QObject* parent)
    : QObject(parent), describe_(std::move(describe))
{
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(interval);
    connect(&timer_, &QTimer::timeout, this, &MainThreadStallProbe::beat);
}

MainThreadStallProbe::ThreadUsage MainThreadStallProbe::currentUsage()
{
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return {toMicroseconds(usage.ru_utime) + toMicroseconds(usage.ru_stime), usage.ru_nivcsw, usage.ru_majflt};
}

void MainThreadStallProbe::start()
{
    longest_ = {};
    lastBeat_ = std::chrono::steady_clock::now();
    lastUsage_ = currentUsage();
    lastDescription_ = describe_ ? describe_() : std::string();
    timer_.start();
}

void MainThreadStallProbe::stop()
{
    beat();
    timer_.stop();
}

void MainThreadStallProbe::beat()
{
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    const auto now = std::chrono::steady_clock::now();
    const ThreadUsage usage = currentUsage();
    const auto late = duration_cast<milliseconds>(now - lastBeat_) - interval;
    if (late > longest_.duration) {
        longest_ = {late, duration_cast<milliseconds>(usage.processorTime - lastUsage_.processorTime),
                    usage.involuntarySwitches - lastUsage_.involuntarySwitches,
                    usage.majorPageFaults - lastUsage_.majorPageFaults, lastDescription_};
    }
    lastBeat_ = now;
    lastUsage_ = usage;
    lastDescription_ = describe_ ? describe_() : std::string();
}

} // namespace quarn::updater::e2e
