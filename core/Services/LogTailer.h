#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <thread>

namespace quarn {

// Follows a small text file that another process writes (a tool's progress
// log) by reading it whole on every tick and handing each line not seen in the
// previous content to `onLine`, on the timer's thread. It keeps no read offset:
// a line whose text occurred anywhere in the previous content is not reported
// again, and blank lines never are. A new startPolling, stop() and the
// tailer's destruction each end the running timer.
class LogTailer {
public:
    using OnLine = std::function<void(const std::string& line)>;
    // Runs `tick` at once and then every `interval` on a thread of its own,
    // until `stop` is requested; returns only then.
    using Timer =
        std::function<void(std::chrono::nanoseconds interval, std::stop_token stop, const std::function<void()>& tick)>;

    // Without a timer, ticks are timed by the steady clock.
    explicit LogTailer(Timer timer = {});
    ~LogTailer();
    LogTailer(const LogTailer&) = delete;
    LogTailer& operator=(const LogTailer&) = delete;

    // `interval` in seconds, greater than 0.
    void startPolling(std::filesystem::path logFileURL, double interval, OnLine onLine);
    // The content last seen stays, so polling again reports only what differs from it.
    void stop();
    // stop(), then one last read on the calling thread, so that lines written
    // just before the writer ended are still reported.
    void stopAfterLastRead();

    // The lines of a content: cut at each line feed that does not end a
    // carriage return and line feed pair, empty pieces dropped.
    static std::vector<std::string> lines(std::string_view content);

private:
    void tick(const std::filesystem::path& file, const OnLine& onLine);
    void stopTimer();

    Timer timer_;
    std::filesystem::path file_;
    OnLine onLine_;
    std::string lastContent_;
    std::jthread thread_;
};

} // namespace quarn
