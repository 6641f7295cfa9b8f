#pragma once

#include "core/Services/DiskImageServiceType.h"

namespace quarn {

// The sample disk-image service for previews: makes, copies and runs nothing.
class MockDiskImageService : public DiskImageServiceType {
public:
    // At once, with the empty path as both the export folder and the image.
    std::future<ImagingResult> executeImaging(std::vector<std::filesystem::path> sources, std::string imageName,
                                              std::filesystem::path destination, std::filesystem::path root,
                                              std::optional<std::string> sudoPassword) override;
    // Does nothing; the callback is not called.
    void terminateImaging(std::function<void()> onTermination = {}) override;
};

} // namespace quarn
