#pragma once

#include <string>
#include <sys/types.h>

namespace quarn::updater::e2e {

// A virtual X display (Xvfb) of our own on a free display number, so that the
// updater's windows, and those of the helper it starts, are real X windows on
// any machine, with or without a screen. Points this process and its children
// at it (DISPLAY, and Qt's xcb platform) until it is destroyed. Create it
// before the QApplication.
class VirtualDisplay {
public:
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N"
    const std::string& name() const { return name_; }

private:
    pid_t server_ = -1;
    std::string name_;
};

} // namespace quarn::updater::e2e
