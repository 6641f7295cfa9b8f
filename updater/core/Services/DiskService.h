#pragma once

#include "platform/MacPlatform.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace quarn::updater {

// How large a mounted volume is and how much of it is free.
class DiskService {
public:
    struct VolumeCapacity {
        std::uint64_t total = 0;
        std::uint64_t available = 0;

        friend bool operator==(const VolumeCapacity&, const VolumeCapacity&) = default;
    };

    // `platform` must outlive the service.
    explicit DiskService(const platform::MacPlatform& platform = platform::MacPlatform::current());

    // The figures of the volume that holds `at`; a figure the system does not
    // report is 0. Fails with the platform's error, for example when nothing
    // exists at the path.
    VolumeCapacity volumeCapacity(const std::string& at);

private:
    const platform::MacPlatform* platform_;
    std::mutex callMutex_;
};

} // namespace quarn::updater
