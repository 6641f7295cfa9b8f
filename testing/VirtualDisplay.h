#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace quarn::testing {

// What a virtual display offers its programs: one screen of this size in
// pixels, and a window manager (openbox) that frames, places and moves their
// windows as a desktop's does, or none.
struct DisplaySetup {
    int width = 1280;
    int height = 1024;
    bool windowManager = false;
};

// A virtual X display (Xvfb) of our own on a free display number, so that a
// program's windows, and those of the programs it starts, are real X windows
// on any machine, with or without a screen. Points this process and its
// children at it (DISPLAY, and Qt's xcb platform) until it is destroyed, then
// back where they were. The server, and its window manager, end with the test
// program, however the program ends. Create it before the QApplication.
class VirtualDisplay {
public:
    // Waits for the server, and then for the window manager to manage its
    // screen, for as long as each runs; throws std::runtime_error, saying
    // why, when one ends first. The window manager keeps its files in the
    // temporary folder.
    explicit VirtualDisplay(const DisplaySetup& setup = {});
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N"
    const std::string& name() const { return name_; }

private:
    void startWindowManager();

    pid_t server_ = -1;
    pid_t windowManager_ = -1;
    // What the window manager writes: read until it manages the screen, then
    // kept open, so that it never writes into a pipe without a reader.
    int windowManagerOutput_ = -1;
    std::string name_;
    std::optional<std::string> previousDisplay_;
    std::optional<std::string> previousPlatform_;
};

} // namespace quarn::testing
