#pragma once

#include "platform/HostPaths.h"
#include "platform/MacPlatform.h"

#include <atomic>
#include <filesystem>

namespace quarn {

// Whether the application has been given full disk access. The answer comes
// from listing the current user's Mail folder, which the system guards; it is
// taken once, when the service is made, and not refreshed: a grant given later
// is seen only by a new service.
class DiskAccessService {
public:
    // Probes "<usersFolder>/<login name>/Library/Mail", the folder named from
    // the platform's login name rather than from a home folder.
    explicit DiskAccessService(const platform::MacPlatform& platform = platform::MacPlatform::current(),
                               const std::filesystem::path& usersFolder = platform::HostPaths::usersFolder());
    virtual ~DiskAccessService() = default;
    DiskAccessService(const DiskAccessService&) = delete;
    DiskAccessService& operator=(const DiskAccessService&) = delete;

    virtual bool hasFullDiskAccess() const { return hasFullDiskAccess_; }
    virtual void setHasFullDiskAccess(bool granted) { hasFullDiskAccess_ = granted; }

private:
    bool checkIfHaveFullDiskAccess(const std::filesystem::path& probePath);

    // Read by other threads than the one that made the service.
    std::atomic<bool> hasFullDiskAccess_{false};
};

} // namespace quarn
