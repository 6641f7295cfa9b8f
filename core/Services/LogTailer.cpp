/*
 * Polls a text file from a background thread and hands on the lines that the previous content did
 * not hold. startPolling starts a thread that runs the timer, the timer calls tick, and tick
 * reads, compares and reports. lastContent_ is shared between ticks without a lock: the timer
 * thread is joined before another thread calls tick, so stopAfterLastRead has to stop first and
 * read second.
 */
#include "core/Services/LogTailer.h"

#include "core/Extensions/StringExtensions.h"
#include "core/Services/FileManagerService.h"
#include "core/Utils/QLogger.h"
#include "platform/KeyedHash.h"

#include <condition_variable>
#include <iostream>
#include <mutex>

namespace quarn {
namespace {

void steadyTimer(std::chrono::nanoseconds interval, std::stop_token stop, const std::function<void()>& tick)
{
    std::mutex mutex;
    std::condition_variable_any stopped;
    auto next = std::chrono::steady_clock::now();
    while (!stop.stop_requested()) {
        tick();
        // The deadline advances from the previous deadline, not from now, so time spent in tick
        // does not add up: with a 1 s interval and 0.3 s ticks, ticks start at 0, 1 and 2 s.
        next += interval;
        std::unique_lock lock(mutex);
        // The predicate stays false, so a spurious wake-up goes back to waiting; the deadline or a
        // stop request ends the wait.
        stopped.wait_until(lock, stop, next, [] { return false; });
    }
}

} // namespace

LogTailer::LogTailer(Timer timer) : timer_(timer ? std::move(timer) : Timer(steadyTimer)) {}

LogTailer::~LogTailer()
{
    stopTimer();
}

std::vector<std::string> LogTailer::lines(std::string_view content)
{
    std::vector<std::string> result;
    std::size_t start = 0;
    for (std::size_t index = 0; index <= content.size(); ++index) {
        // "a\r\nb\nc" gives "a\r\nb" and "c". The end of the content also cuts, which keeps a last
        // line that has no line feed yet.
        const bool cut = index == content.size() || (content[index] == '\n' && (index == 0 || content[index - 1] != '\r'));
        if (!cut)
            continue;
        if (index > start)
            result.emplace_back(content.substr(start, index - start));
        start = index + 1;
    }
    return result;
}

void LogTailer::startPolling(std::filesystem::path logFileURL, double interval, OnLine onLine)
{
    QLogger::log("🔍 LogTailer: Watching file " + logFileURL.string(), QLogger::LogLevel::info);
    stopTimer(); // a replaced timer would otherwise keep firing
    file_ = std::move(logFileURL);
    onLine_ = std::move(onLine);
    const auto period = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(interval));
    // The thread works on its own copies of the path and the callback, so it does not read members
    // that a later startPolling assigns.
    thread_ = std::jthread([this, period, file = file_, onLine = onLine_](std::stop_token stop) {
        timer_(period, stop, [&] { tick(file, onLine); });
    });
}

void LogTailer::stopAfterLastRead()
{
    stop();
    if (onLine_)
        tick(file_, onLine_);
}

void LogTailer::stop()
{
    QLogger::log("🛑 LogTailer: Stopping", QLogger::LogLevel::info);
    stopTimer();
}

void LogTailer::stopTimer()
{
    thread_.request_stop();
    // A stop from within onLine ends the timer after this tick; it is joined later.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

void LogTailer::tick(const std::filesystem::path& file, const OnLine& onLine)
{
    QLogger::log("⚠️ LogTailer: start setEventHandler", QLogger::LogLevel::info);
    std::string content;
    try {
        content = FileManagerService().readData(file);
    } catch (const std::exception& error) {
        QLogger::log(std::string("❌ LogTailer error: ") + error.what(), QLogger::LogLevel::error);
        return;
    }
    // Leaving before lastContent_ changes makes the next tick compare with the last readable
    // content, so no line is skipped.
    if (!isValidUtf8(content)) {
        QLogger::log("⚠️ LogTailer: Failed to decode file", QLogger::LogLevel::error);
        return;
    }
    if (content == lastContent_) {
        QLogger::log("⚠️ LogTailer: Noting new", QLogger::LogLevel::info);
        return;
    }
    const std::vector<std::string> previous = lines(lastContent_);
    // The set holds the previous content alone: going from "a" to "a\nb\nb" reports "b" twice.
    const KeyedSet seen(previous.begin(), previous.end()); // lines hold names the examined Mac chose
    std::vector<std::string> added;
    for (std::string& line : lines(content))
        if (!seen.contains(line))
            added.push_back(std::move(line));
    if (!added.empty()) {
        std::cout << "📝 LogTailer: Found " << added.size() << " new line(s)" << std::endl;
        for (const std::string& line : added)
            onLine(line);
    }
    lastContent_ = std::move(content);
}

} // namespace quarn
