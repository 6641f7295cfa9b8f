/*
 * Brings back the APFS volumes of a disk by repeated rounds of waiting, mounting and reading the
 * mount points again. Success is judged by the system volume's name among the mount points, not by
 * the result of a mount.
 */
#include "updater/core/Services/APFSRemount.h"

namespace quarn::updater {

// diskTools_ must stay declared before queries_, so that its copy is taken before the parameter is
// moved from.
APFSRemount::APFSRemount(LogFunction log, DiskTools diskTools, CancellableWait wait)
    : log_(std::move(log)),
      diskTools_(diskTools),
      queries_(std::move(diskTools)),
      wait_(std::move(wait))
{
}

void APFSRemount::mount(const std::string& what, const std::string& identifier) const
{
    log_("Mounting APFS " + what + ": " + identifier, QLogger::LogLevel::info);
    // One volume that does not mount must not keep the others from trying.
    (void)diskTools_.mountVolume(identifier);
}

void APFSRemount::mountAPFSVolumes(const std::string& disk) const
{
    const auto volumes = queries_.apfsVolumes(disk);
    for (const auto& volume : volumes)
        mount("volume", volume);
    if (volumes.empty())
        for (const auto& container : queries_.apfsContainerReferences(disk))
            mount("container", container);
}

std::map<std::string, std::string> APFSRemount::remountAPFSVolumes(const std::string& disk,
    std::stop_token stopToken) const
{
    auto mountPoints = queries_.mountPoints(disk);
    // Returns without waiting when the volume is already mounted or the disk has no APFS to wait
    // for.
    if (mountPoints.contains(std::string(systemVolumeName)) || !queries_.isAPFSDisk(disk))
        return mountPoints;

    for (int attempt = 1; attempt <= maximumAttempts; ++attempt) {
        log_("Post-remount: waiting for APFS volumes (attempt " + std::to_string(attempt) + "/"
                + std::to_string(maximumAttempts) + ")...",
            QLogger::LogLevel::info);
        // Waits before the first attempt too, so six failed attempts spend 30 seconds waiting.
        wait_(attemptDelay, stopToken);
        mountAPFSVolumes(disk);
        mountPoints = queries_.mountPoints(disk);
        if (mountPoints.contains(std::string(systemVolumeName)))
            break;
    }
    return mountPoints;
}

} // namespace quarn::updater
