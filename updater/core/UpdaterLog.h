#pragma once

#include "core/Utils/QLogger.h"
#include "updater/core/LogStore.h"

#include <string_view>

namespace quarn::updater {

// Every message of the updater goes to the core logger and then, with the same
// text, to the updater's log store. On the main thread, like the store.
void logMessage(LogStore& logStore, std::string_view message, QLogger::LogLevel level = QLogger::LogLevel::info);

} // namespace quarn::updater
