#include "updater/core/LogStore.h"

#include "updater/core/Utils/ISO8601.h"

#include "core/Utils/ControlCharacters.h"

#include <pwd.h>
#include <unistd.h>

#include <fstream>
#include <vector>

namespace quarn::updater {

LogStore& LogStore::shared()
{
    static LogStore store;
    return store;
}

std::filesystem::path LogStore::defaultHomeFolder()
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir)
        return result->pw_dir;
    return {};
}

std::filesystem::path LogStore::logFileIn(const std::filesystem::path& homeFolder)
{
    return homeFolder / "Library/Logs/QUARNVESKUpdater" / "updater.log";
}

LogStore::LogStore(const std::filesystem::path& homeFolder, Clock clock, QObject* parent)
    : ObservableObject(parent),
      logFileURL_(logFileIn(homeFolder)),
      clock_(std::move(clock))
{
    // Without the folder the lines stay in memory and never reach a file.
    std::error_code ignored;
    std::filesystem::create_directories(logFileURL_.parent_path(), ignored);
}

LogStore::~LogStore() = default;

void LogStore::append(std::string_view message, std::string_view level)
{
    // Messages quote what disk tools and the update server say, in any bytes:
    // written out, nothing they hold can break an entry into lines, pass for
    // an escape or a line of the updater's own, or keep the file from being
    // UTF-8, which Copy Logs needs.
    std::string line = "[" + iso8601String(clock_()) + "] [";
    line.append(asUnambiguousLine(level)).append("] ").append(asUnambiguousLine(message));

    logLines_.push_back(line);
    while (std::ssize(logLines_) > maxLogLines)
        logLines_.pop_front();

    logQueue_.async([file = logFileURL_, line = std::move(line)] {
        std::ofstream stream(file, std::ios::binary | std::ios::app);
        stream << line << '\n';
    });
    emit changed();
}

void LogStore::clearLogLines()
{
    logLines_.clear();
    emit changed();
}

} // namespace quarn::updater
