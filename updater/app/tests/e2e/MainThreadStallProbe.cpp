#include "updater/app/tests/e2e/MainThreadStallProbe.h"

#include <algorithm>

namespace quarn::updater::e2e {

MainThreadStallProbe::MainThreadStallProbe(QObject* parent)
    : QObject(parent)
{
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(interval);
    connect(&timer_, &QTimer::timeout, this, &MainThreadStallProbe::beat);
}

void MainThreadStallProbe::start()
{
    longestStall_ = {};
    lastBeat_ = std::chrono::steady_clock::now();
    timer_.start();
}

void MainThreadStallProbe::stop()
{
    beat();
    timer_.stop();
}

void MainThreadStallProbe::beat()
{
    const auto now = std::chrono::steady_clock::now();
    const auto late = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastBeat_) - interval;
    longestStall_ = std::max(longestStall_, late);
    lastBeat_ = now;
}

} // namespace quarn::updater::e2e
