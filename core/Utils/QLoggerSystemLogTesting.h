#pragma once

#include <functional>
#include <string>

namespace quarn {

// One record for the system log: its syslog identifier, priority and text.
struct SystemLogRecord {
    std::string subsystem;
    int priority = 0;
    std::string text;
    friend bool operator==(const SystemLogRecord&, const SystemLogRecord&) = default;
};

// Test support: QLogger hands each system-log record to `sink` in place of
// syslog; an empty sink restores syslog.
void redirectSystemLogForTesting(std::function<void(const SystemLogRecord&)> sink);

} // namespace quarn
