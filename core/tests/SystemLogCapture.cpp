/*
 * Stands in for three C library logging functions and either stores a syslog message in memory or
 * passes it on. Creating a SystemLogCapture turns storing on and empties the list; destroying it
 * turns storing off. Captures share one flag and one list under one mutex, so a second one alive
 * at the same time would empty the first one's records and end its capture early.
 */
#include "core/tests/SystemLogCapture.h"

#include <dlfcn.h>
#include <syslog.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace quarn::testing {
namespace {

std::mutex captureMutex;
std::string openlogIdentifier; // as openlog was given it
bool isCapturing = false;
std::vector<SystemLogRecord> capturedRecords;

// The C library's own function of that name.
template <typename Function>
Function* libcFunction(const char* name)
{
    return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

} // namespace

SystemLogCapture::SystemLogCapture()
{
    const std::lock_guard lock(captureMutex);
    isCapturing = true;
    capturedRecords.clear();
}

SystemLogCapture::~SystemLogCapture()
{
    const std::lock_guard lock(captureMutex);
    isCapturing = false;
    capturedRecords.clear();
}

std::vector<SystemLogRecord> SystemLogCapture::records() const
{
    const std::lock_guard lock(captureMutex);
    return capturedRecords;
}

void SystemLogCapture::clear()
{
    const std::lock_guard lock(captureMutex);
    capturedRecords.clear();
}

} // namespace quarn::testing

using quarn::testing::SystemLogRecord;

extern "C" void openlog(const char* ident, int option, int facility)
{
    {
        const std::lock_guard lock(quarn::testing::captureMutex);
        // Kept even with no capture alive, so that a capture begun after openlog still labels its
        // records.
        quarn::testing::openlogIdentifier = ident ? ident : "";
    }
    quarn::testing::libcFunction<void(const char*, int, int)>("openlog")(ident, option, facility);
}

extern "C" int setlogmask(int mask)
{
    {
        const std::lock_guard lock(quarn::testing::captureMutex);
        // The caller is told that the earlier mask let everything through, and the real mask stays
        // untouched.
        if (quarn::testing::isCapturing)
            return LOG_UPTO(LOG_DEBUG);
    }
    return quarn::testing::libcFunction<int(int)>("setlogmask")(mask);
}

extern "C" void syslog(int priority, const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    {
        const std::lock_guard lock(quarn::testing::captureMutex);
        if (quarn::testing::isCapturing) {
            std::va_list measuring;
            // Formatting uses up a va_list, so the measuring pass gets a copy and the original
            // remains for the writing pass.
            va_copy(measuring, arguments);
            const int length = std::vsnprintf(nullptr, 0, format, measuring);
            va_end(measuring);
            std::string text(static_cast<std::size_t>(std::max(length, 0)), '\0');
            // The extra byte is for the terminating null, which lands on the string's own
            // terminator. A failed measurement gives length 0 and so an empty text.
            std::vsnprintf(text.data(), text.size() + 1, format, arguments);
            quarn::testing::capturedRecords.push_back(SystemLogRecord{quarn::testing::openlogIdentifier, priority, std::move(text)});
            va_end(arguments);
            return;
        }
    }
    // A variadic call cannot be forwarded as it stands, so the va_list form takes over; it is not
    // replaced here.
    vsyslog(priority, format, arguments);
    va_end(arguments);
}
