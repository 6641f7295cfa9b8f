#pragma once

#include <QUrl>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

class QObject;
class QWidget;

namespace quarn::updater::views {

// What the screens ask of the desktop beyond their own window: opening a web
// page or a file with its default application, choosing a disk image file,
// a delayed call and quitting. Tests pass their own.
struct DesktopServices {
    // Hands a URL (a web page or a local file) to its default application.
    std::function<void(const QUrl& url)> open;
    // Runs the open panel for a ".dmg" or ".iso" file, modally; none when cancelled.
    std::function<std::optional<std::filesystem::path>(QWidget* parent)> chooseDiskImage;
    // Calls `action` on the main thread after `delay`, unless `context` is gone by then.
    std::function<void(std::chrono::milliseconds delay, QObject* context, std::function<void()> action)> schedule;
    // Ends the application.
    std::function<void()> terminate;

    // The desktop of the running application.
    static DesktopServices system();
};

} // namespace quarn::updater::views
