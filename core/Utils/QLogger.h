#pragma once

#include "core/Models/Date.h"
#include "core/Utils/SourceLocation.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

namespace quarn {

// The process-wide logger: static members only. A record goes to the system log
// (syslog; off by default) and to the process's log file "quarn_<time>.log" in the
// folder "QuarnDebugLogs" beside the application (on by default). File lines are
// written in order by one worker thread, so a caller never waits for the disk;
// logging never fails towards the caller.
class QLogger {
public:
    enum class LogLevel { none, info, warning, error, debug };

    // The only error of `example()`.
    enum class LogError { someError };

    QLogger() = delete;

    static void log(std::string_view message, LogLevel level);

    // Logs the value's text (its operator<<) after the caller's file name, line and function.
    // A lambda's own name is "operator()": one that logs passes its enclosing
    // function's name (__func__) in the location.
    template <typename Value>
    static void logE(const Value& value, LogLevel level, SourceLocation location = SourceLocation::current())
    {
        if (level == LogLevel::none)
            return;
        std::ostringstream description;
        description << value;
        log(locatedMessage(description.str(), location.file_name(), location.function_name(), location.line()),
            level);
    }

    static bool logInProduction();
    static void setLogInProduction(bool enabled);
    static bool isDebugModeEnabled();
    static void setDebugModeEnabled(bool enabled);

    // Writes one line at each level, then a `logE` line and a closing line.
    static void example();

    // The label of the file writer's queue (its thread carries as much of it as fits).
    static constexpr std::string_view fileLogQueueLabel = "com.QLogger.fileLog";
    // A log file grown past this many bytes is moved aside before the next line.
    static constexpr std::uintmax_t rotationThreshold = 10 * 1024 * 1024;

    // Test support: write to `folder` instead of beside the application (an empty
    // path restores that), take times from `clock` (empty: the system clock), and
    // start a new file name at the next line.
    static void redirectForTesting(std::filesystem::path folder, std::function<Date()> clock = {});
    // Blocks until every line queued so far has been written.
    static void waitUntilWritten();

    // The system log's subsystem: the main bundle's identifier, else "com.QLogger".
    static std::string systemLogSubsystem();
    // Syslog has no category: each system-log record begins with "[QLogger] ".
    static constexpr std::string_view systemLogCategory = "QLogger";

    // "[<file name>] [Line: <line>] [Function: <function>()] \n--\n<description>", of the
    // function's bare name ("example" gives "example()").
    static std::string locatedMessage(std::string_view description, std::string_view file,
                                      std::string_view function, unsigned line);
};

std::ostream& operator<<(std::ostream& stream, QLogger::LogError error);

// The common records, without the caller's location.
inline void logInfo(std::string_view message) { QLogger::log(message, QLogger::LogLevel::info); }
inline void logWarning(std::string_view message) { QLogger::log(message, QLogger::LogLevel::warning); }
inline void logError(std::string_view message) { QLogger::log(message, QLogger::LogLevel::error); }

} // namespace quarn
