#include "core/Utils/QLogger.h"

#include "core/Extensions/DateExtensions.h"
#include "core/Extensions/StringExtensions.h"
#include "core/Utils/Bundle.h"

#include <pthread.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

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
    std::call_once(opened, [] { openlog("com.QLogger", LOG_PID, LOG_USER); });
    const int priority = syslogPriority(type);
    if ((setlogmask(0) & LOG_MASK(priority)) == 0)
        return;
    const std::string text(message);
    syslog(priority, "%s", text.c_str());
}

// The serial queue of file writes: one worker thread runs the items in submission order.
class FileLogQueue {
public:
    // Never destroyed, so code that logs while the process ends finds it alive;
    // the lines still queued at exit are written first.
    static FileLogQueue& shared()
    {
        static FileLogQueue* const queue = [] {
            auto* created = new FileLogQueue;
            std::atexit([] { shared().waitUntilIdle(); });
            return created;
        }();
        return *queue;
    }

    void submit(std::function<void()> item)
    {
        {
            const std::lock_guard lock(mutex_);
            items_.push_back(std::move(item));
        }
        changed_.notify_all();
    }

    void waitUntilIdle()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return items_.empty() && !running_; });
    }

private:
    FileLogQueue()
        : worker_([this] { run(); })
    {
        const std::string threadName(fileLogQueueThreadName());
        pthread_setname_np(worker_.native_handle(), threadName.c_str());
        worker_.detach();
    }

    static std::string_view fileLogQueueThreadName()
    {
        constexpr std::size_t longestThreadName = 15;
        return QLogger::fileLogQueueLabel.substr(0, longestThreadName);
    }

    [[noreturn]] void run()
    {
        for (;;) {
            std::function<void()> item;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return !items_.empty(); });
                item = std::move(items_.front());
                items_.pop_front();
                running_ = true;
            }
            item();
            {
                const std::lock_guard lock(mutex_);
                running_ = false;
            }
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> items_;
    bool running_ = false;
    std::thread worker_;
};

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
    static LogFileState state;
    return state;
}

void writeToFile(std::string_view message, SystemLogType type)
{
    FileLogQueue::shared().submit(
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
    return "[" + fileName + "] [Line: " + std::to_string(line) + "] [Function: " + std::string(function) + "] \n--\n"
        + std::string(description);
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
    FileLogQueue::shared().submit([folder = std::move(folder), clock = std::move(clock)]() mutable {
        auto& state = logFileState();
        state.folderOverride = std::move(folder);
        state.clock = std::move(clock);
        state.fileDate.reset();
    });
    waitUntilWritten();
}

void QLogger::waitUntilWritten()
{
    FileLogQueue::shared().waitUntilIdle();
}

std::ostream& operator<<(std::ostream& stream, QLogger::LogError error)
{
    switch (error) {
    case QLogger::LogError::someError: return stream << "someError";
    }
    return stream;
}

} // namespace quarn
