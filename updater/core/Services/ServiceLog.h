#pragma once

#include "core/Utils/QLogger.h"
#include "updater/core/LogStore.h"

#include <string>

namespace quarn::updater {

// How a service of the updater logs: each message goes to the core logger and
// then to the log store, on the store's thread (the main thread), in the order
// the service logs them. From another thread the pair is queued there without
// waiting, so a service that holds its own lock can never deadlock against a
// main thread that is calling into the same service.
class ServiceLog {
public:
    explicit ServiceLog(LogStore& logStore = LogStore::shared()) : logStore_(&logStore) {}

    void operator()(std::string message, QLogger::LogLevel level = QLogger::LogLevel::info) const;

private:
    LogStore* logStore_;
};

} // namespace quarn::updater
