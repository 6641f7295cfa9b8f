/*
 * Reads a volume's capacity from the platform, one call at a time.
 */
#include "updater/core/Services/DiskService.h"

namespace quarn::updater {

DiskService::DiskService(const platform::MacPlatform& platform) : platform_(&platform) {}

DiskService::VolumeCapacity DiskService::volumeCapacity(const std::string& at)
{
    const std::lock_guard lock(callMutex_);
    const platform::VolumeCapacity figures = platform_->volumeCapacity(at);
    // Callers cannot tell an unreported figure from a true 0.
    return {figures.total.value_or(0), figures.available.value_or(0)};
}

} // namespace quarn::updater
