#pragma once

#include "updater/core/Utils/ObservableObject.h"
#include "core/Utils/SerialQueue.h"

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace quarn::updater {

// The updater's own log: the newest lines in memory for the progress screen's
// log console, and every line appended to
// <home>/Library/Logs/QUARNVESKUpdater/updater.log on a background serial queue.
// A main-thread object: append and clear on the main thread; `changed` follows
// every change of the lines.
class LogStore : public ObservableObject {
    Q_OBJECT

public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    static constexpr std::ptrdiff_t maxLogLines = 10000;

    // The one store of the process, made on first use (on the main thread).
    static LogStore& shared();

    // The current user's home folder from the account database.
    static std::filesystem::path defaultHomeFolder();

    explicit LogStore(const std::filesystem::path& homeFolder = defaultHomeFolder(),
        Clock clock = std::chrono::system_clock::now, QObject* parent = nullptr);
    // Writes the lines still queued before the store goes away.
    ~LogStore() override;

    // Adds "[<time>] [<level>] <message>" and queues its write to the file, as
    // one line: control characters of the level and the message are written
    // out (a line feed as \x0a), UTF-8 letters and emoji stay as they are.
    void append(std::string_view message, std::string_view level);
    void clearLogLines();

    const std::deque<std::string>& logLines() const { return logLines_; }
    const std::filesystem::path& logFileURL() const { return logFileURL_; }
    // The log file of the store of the user whose home folder this is.
    static std::filesystem::path logFileIn(const std::filesystem::path& homeFolder);

private:
    std::deque<std::string> logLines_;
    std::filesystem::path logFileURL_;
    Clock clock_;
    SerialQueue logQueue_;
};

} // namespace quarn::updater
