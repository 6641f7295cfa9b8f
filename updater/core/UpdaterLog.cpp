#include "updater/core/UpdaterLog.h"

namespace quarn::updater {
namespace {

// The updater writes its failures as "INFO" lines marked with ❌.
std::string_view logStoreLevel(QLogger::LogLevel level)
{
    switch (level) {
    case QLogger::LogLevel::warning: return "WARNING";
    case QLogger::LogLevel::debug: return "DEBUG";
    default: return "INFO";
    }
}

} // namespace

void logMessage(LogStore& logStore, std::string_view message, QLogger::LogLevel level)
{
    QLogger::log(message, level);
    logStore.append(message, logStoreLevel(level));
}

} // namespace quarn::updater
