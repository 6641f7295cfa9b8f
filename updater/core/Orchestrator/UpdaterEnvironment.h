#pragma once

#include "platform/HostPaths.h"
#include "platform/MacPlatform.h"
#include "updater/core/LogStore.h"
#include "updater/core/Services/DiskTools.h"
#include "updater/core/Services/DownloadService.h"
#include "updater/core/Utils/CancellableWait.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace quarn::updater {

// Everything of the outside world the orchestrator and its services reach: the
// Mac, the user's home folder, the update server and the manual, the updater's own bundle,
// the helper's source link, the disk tools, the Mac's clock and the clock of
// the timed waits.
// The defaults are the Mac's own values; the simulated Mac and the tests point
// them at their sandboxes.
struct UpdaterEnvironment {
    // Must outlive the orchestrator.
    platform::MacPlatform* platform = &platform::MacPlatform::current();
    // Holds the configuration backups ("QUARN_TESSEL_BACKUP").
    std::filesystem::path homeFolder = LogStore::defaultHomeFolder();
    // The manifest address, the download cache folder and the trusted authorities.
    DownloadConfiguration download;
    // The page the Manual button opens.
    std::string manualURL{Constants::manualURL};
    // The updater's ".app" folder: checked by the start-up checks, and the home
    // of the image-restore helper.
    std::filesystem::path mainBundlePath = platform->mainBundlePath();
    std::filesystem::path restoreSourceLink = "/tmp/quarn_src.dd";
    // The descriptor of the lock that makes this the Mac's one updater
    // (InstanceLock), handed on to the image-restore helper; -1: none.
    int instanceLockDescriptor = -1;
    DiskToolPaths diskToolPaths = DiskToolPaths::host();
    std::filesystem::path systemVersionPlist = platform::HostPaths::systemVersionPlist();
    // The 3- and 5-second waits between mount attempts.
    CancellableWait wait = waitCancellably;
    // The Mac's clock, which names a run's backup folder; it may be set back.
    std::function<std::chrono::system_clock::time_point()> clock = std::chrono::system_clock::now;
};

} // namespace quarn::updater
