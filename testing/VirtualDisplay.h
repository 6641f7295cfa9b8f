#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace quarn::testing {

// A virtual X display (Xvfb) of our own on a free display number, so that a
// program's windows, and those of the programs it starts, are real X windows
// on any machine, with or without a screen. Points this process and its
// children at it (DISPLAY, and Qt's xcb platform) until it is destroyed, then
// back where they were. The server ends with the test program, however the
// program ends. Create it before the QApplication.
class VirtualDisplay {
public:
    // Waits for the server for as long as it runs; throws std::runtime_error,
    // saying why, when it ends before it names its display.
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N"
    const std::string& name() const { return name_; }

private:
    pid_t server_ = -1;
    std::string name_;
    std::optional<std::string> previousDisplay_;
    std::optional<std::string> previousPlatform_;
};

} // namespace quarn::testing
