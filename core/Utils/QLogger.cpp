#include "core/Utils/QLogger.h"

#include "core/Extensions/DateExtensions.h"
#include "core/Extensions/StringExtensions.h"
#include "core/Utils/Bundle.h"
#include "core/Utils/SerialQueue.h"

#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <optional>

namespace fs = std::filesystem;

namespace quarn {

namespace {

std::atomic<bool> productionLogging{false};
std::atomic<bool> debugMode{true};

// The system log's record types; a level picks one, and the type picks the file's level text.
enum class SystemLogType { defaultType, info, debug, error, fault };

SystemLogType systemLogType(QLogger::LogLevel level)
{
    switch (level) {
    case QLogger::LogLevel::info: return SystemLogType::info;
    case QLogger::LogLevel::warning: return SystemLogType::fault;
    case QLogger::LogLevel::error: return SystemLogType::error;
    case QLogger::LogLevel::debug: return SystemLogType::debug;
    case QLogger::LogLevel::none: break;
    }
    return SystemLogType::defaultType;
}

std::string_view levelString(SystemLogType type)
{
    switch (type) {
    case SystemLogType::debug: return "DEBUG";
    case SystemLogType::info: return "INFO";
    case SystemLogType::defaultType: return "DEFAULT";
    case SystemLogType::error: return "ERROR";
    case SystemLogType::fault: return "FAULT";
    }
    return "UNKNOWN";
}

int syslogPriority(SystemLogType type)
{
    switch (type) {
    case SystemLogType::debug: return LOG_DEBUG;
    case SystemLogType::info: return LOG_INFO;
    case SystemLogType::defaultType: return LOG_NOTICE;
    case SystemLogType::error: return LOG_ERR;
    case SystemLogType::fault: return LOG_CRIT;
    }
    return LOG_NOTICE;
}

void writeToSystemLog(std::string_view message, SystemLogType type)
{
    static std::once_flag opened;
    std::call_once(opened, [] {
        // openlog keeps the pointer: the identifier lives as long as the process,
        // never destroyed, for a line logged while the process ends.
        static const std::string* const subsystem = new std::string(QLogger::systemLogSubsystem());
        openlog(subsystem->c_str(), LOG_PID, LOG_USER);
    });
    const int priority = syslogPriority(type);
    if ((setlogmask(0) & LOG_MASK(priority)) == 0)
        return;
    const std::string text = "[" + std::string(QLogger::systemLogCategory) + "] " + std::string(message);
    syslog(priority, "%s", text.c_str());
}

// The serial queue of file writes. Never destroyed, so code that logs while the
// process ends finds it alive. At exit the work that outlives its owners (a
// table's bookmark writes) ends first, so that what it logs is kept; then the
// lines queued so far are written and the queue closes: a line logged later,
// from a destructor, would race the teardown of what the writer uses.
SerialQueue& fileLogQueue()
{
    static SerialQueue* const queue = [] {
        auto* created = new SerialQueue(QLogger::fileLogQueueLabel);
        std::atexit([] {
            SerialQueue::finishLingeringQueues();
            fileLogQueue().close();
        });
        return created;
    }();
    return *queue;
}

// Touched only by items on the file queue.
struct LogFileState {
    fs::path folderOverride;
    std::function<Date()> clock;
    std::optional<Date> fileDate;

    Date now() const { return clock ? clock() : std::chrono::system_clock::now(); }

    fs::path folder() const
    {
        if (!folderOverride.empty())
            return folderOverride;
        return Bundle::main().bundlePath().parent_path() / "QuarnDebugLogs";
    }

    fs::path logFileURL()
    {
        const fs::path logFolder = folder();
        std::error_code ignored;
        fs::create_directories(logFolder, ignored);
        if (!fileDate)
            fileDate = now();
        return logFolder / ("quarn_" + formatted(*fileDate, DateFormat::fileTimestamp, TimeZone::current()) + ".log");
    }

    // Moves the file to "<name>.<rotation time>.log"; never over an existing file.
    void rotateLogFile(const fs::path& file) const
    {
        fs::path rotated = file;
        rotated.replace_extension();
        rotated += "." + formatted(now(), DateFormat::fileTimestamp, TimeZone::current()) + ".log";
        if (::link(file.c_str(), rotated.c_str()) == 0)
            ::unlink(file.c_str());
    }

    void write(const std::string& message, SystemLogType type)
    {
        const fs::path file = logFileURL();
        const std::string time = formatted(now(), DateFormat::dateTimeWithMilliseconds, TimeZone::current());
        std::string line = "[" + time + "] [" + std::string(levelString(type)) + "] " + message + "\n";
        if (!isValidUtf8(line))
            return;

        std::error_code error;
        const std::uintmax_t size = fs::file_size(file, error);
        if (!error && size > QLogger::rotationThreshold)
            rotateLogFile(file);

        // Opened per line, so a file moved or removed in between is simply made anew.
        std::ofstream stream(file, std::ios::binary | std::ios::app);
        stream << line;
    }
};

LogFileState& logFileState()
{
    // Never destroyed, like the queue whose items use it.
    static LogFileState* const state = new LogFileState;
    return *state;
}

void writeToFile(std::string_view message, SystemLogType type)
{
    fileLogQueue().async(
        [message = std::string(message), type] { logFileState().write(message, type); });
}

} // namespace

void QLogger::log(std::string_view message, LogLevel level)
{
    if (level == LogLevel::none)
        return;
    const SystemLogType type = systemLogType(level);
    if (productionLogging.load())
        writeToSystemLog(message, type);
    if (debugMode.load())
        writeToFile(message, type);
}

std::string QLogger::locatedMessage(std::string_view description, std::string_view file, std::string_view function,
                                    unsigned line)
{
    const std::string fileName = fs::path(file).filename().string();
    return "[" + fileName + "] [Line: " + std::to_string(line) + "] [Function: " + std::string(function) + "()] \n--\n"
        + std::string(description);
}

std::string QLogger::systemLogSubsystem()
{
    return Bundle::main().bundleIdentifier().value_or("com.QLogger");
}

bool QLogger::logInProduction()
{
    return productionLogging.load();
}

void QLogger::setLogInProduction(bool enabled)
{
    productionLogging.store(enabled);
}

bool QLogger::isDebugModeEnabled()
{
    return debugMode.load();
}

void QLogger::setDebugModeEnabled(bool enabled)
{
    debugMode.store(enabled);
}

void QLogger::example()
{
    log("Info log", LogLevel::info);
    log("Warning log", LogLevel::warning);
    log("Error log", LogLevel::error);
    log("Debug log", LogLevel::debug);
    logE(LogError::someError, LogLevel::info);
    log("example()", LogLevel::info);
}

void QLogger::redirectForTesting(fs::path folder, std::function<Date()> clock)
{
    fileLogQueue().async([folder = std::move(folder), clock = std::move(clock)]() mutable {
        auto& state = logFileState();
        state.folderOverride = std::move(folder);
        state.clock = std::move(clock);
        state.fileDate.reset();
    });
    waitUntilWritten();
}

void QLogger::waitUntilWritten()
{
    fileLogQueue().waitUntilIdle();
}

std::ostream& operator<<(std::ostream& stream, QLogger::LogError error)
{
    switch (error) {
    case QLogger::LogError::someError: return stream << "someError";
    }
    return stream;
}

} // namespace quarn
