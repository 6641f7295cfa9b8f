#pragma once

#include "updater/core/Services/PartitionQueries.h"
#include "updater/core/Services/ServiceLog.h"
#include "updater/core/Utils/CancellableWait.h"

#include <chrono>
#include <map>
#include <stop_token>
#include <string>

namespace quarn::updater {

// After the final re-mount of a written drive its APFS volumes, and with them
// the system volume "SONOMA", may still be missing. This waits for them and
// mounts them itself: up to six attempts, five seconds apart.
class APFSRemount {
public:
    static constexpr int maximumAttempts = 6;
    static constexpr std::chrono::seconds attemptDelay{5};

    APFSRemount(LogFunction log, DiskTools diskTools = DiskTools(), CancellableWait wait = waitCancellably);

    // The disk's mount points (volume name → mount point) once "SONOMA" is
    // among them, or as the last attempt left them. Failed mounts are ignored.
    // Throws the queries' errors unchanged, and CancellationError when the
    // token is asked to stop during a wait.
    std::map<std::string, std::string> remountAPFSVolumes(const std::string& disk, std::stop_token stopToken) const;

    // One attempt's mounts: every APFS volume of the disk's containers, or the
    // containers themselves when they list no volume. Failed mounts are ignored.
    void mountAPFSVolumes(const std::string& disk) const;

private:
    void mount(const std::string& what, const std::string& identifier) const;

    LogFunction log_;
    DiskTools diskTools_;
    PartitionQueries queries_;
    CancellableWait wait_;
};

} // namespace quarn::updater
