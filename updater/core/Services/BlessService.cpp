/*
 * Gives a mounted volume its own icon by one of two routes and reports the outcome only through
 * the log. applyVolumeIcon tries the platform call for a readable image, and turns to
 * applyWithSetFile when the image is unreadable or that call returns false. The helper takes no
 * lock itself, as it runs under its caller's hold on callMutex_.
 */
#include "updater/core/Services/BlessService.h"

namespace quarn::updater {

BlessService::BlessService(platform::MacPlatform& platform, SysCmdUtility commandRunner, ToolPaths toolPaths,
    LogFunction log)
    : platform_(&platform), commandRunner_(std::move(commandRunner)), toolPaths_(std::move(toolPaths)), log_(std::move(log))
{
}

void BlessService::applyVolumeIcon(const std::string& volumeName, const std::string& mountPath)
{
    const std::lock_guard lock(callMutex_);
    const std::filesystem::path iconPath = std::filesystem::path(mountPath) / ".VolumeIcon.icns";
    // With an error code passed, exists does not throw; a path that cannot be examined counts as
    // having no icon.
    std::error_code unreadable;
    if (!std::filesystem::exists(iconPath, unreadable)) {
        log_("No .VolumeIcon.icns on " + volumeName + " volume — skipping", QLogger::LogLevel::debug);
        return;
    }
    if (!platform_->isReadableImage(iconPath)) {
        applyWithSetFile(volumeName, mountPath, iconPath, " via SetFile");
        return;
    }
    if (platform_->setIcon(iconPath, mountPath)) {
        log_("Volume icon applied to " + volumeName + " via NSWorkspace", QLogger::LogLevel::info);
        return;
    }
    log_("NSWorkspace.setIcon returned false for " + volumeName + ", falling back to SetFile",
        QLogger::LogLevel::warning);
    applyWithSetFile(volumeName, mountPath, iconPath, " via SetFile fallback");
}

void BlessService::applyWithSetFile(const std::string& volumeName, const std::filesystem::path& mountPath,
    const std::filesystem::path& iconPath, const std::string& routeText)
{
    // A failure here returns early, so neither the touch nor the success message follows.
    try {
        commandRunner_.run(toolPaths_.setFile.string(), {"-a", "C", mountPath.string()});
    } catch (const std::exception& error) {
        log_("Failed to set volume icon attribute for " + volumeName + ": " + error.what(),
            QLogger::LogLevel::warning);
        return;
    }
    try {
        commandRunner_.run(toolPaths_.touch.string(), {iconPath.string()});
    } catch (const std::exception&) {
        // Touching only nudges the Finder to redraw; the attribute is set.
    }
    // Reached even when touch threw. routeText brings its own leading space: "Cases" gives "Volume
    // icon applied to Cases via SetFile fallback".
    log_("Volume icon applied to " + volumeName + routeText, QLogger::LogLevel::info);
}

} // namespace quarn::updater
