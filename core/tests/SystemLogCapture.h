#pragma once

// Test support: a test program that links SystemLogCapture.cpp has its own
// openlog, setlogmask and syslog in place of the C library's, so that what the
// code under test sends to the system log can be read back. While no capture
// is alive, records go on to the system log.

#include <string>
#include <vector>

namespace quarn::testing {

// One record for the system log: the identifier given to openlog, its priority and its text.
struct SystemLogRecord {
    std::string subsystem;
    int priority = 0;
    std::string text;
    friend bool operator==(const SystemLogRecord&, const SystemLogRecord&) = default;
};

// Takes every system-log record made while it lives, with every priority let through.
class SystemLogCapture {
public:
    SystemLogCapture();
    ~SystemLogCapture();
    SystemLogCapture(const SystemLogCapture&) = delete;
    SystemLogCapture& operator=(const SystemLogCapture&) = delete;

    // The records taken so far, in order; clear() forgets them.
    std::vector<SystemLogRecord> records() const;
    void clear();
};

} // namespace quarn::testing
