#pragma once

#include "core/Utils/SysCmdUtility.h"
#include "platform/HostPaths.h"

#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// The kinds of disk image a case can be exported to, for a choice offered to the user.
enum class DiskImageType { dmg, sparse };

std::string_view rawValue(DiskImageType type); // "DMG", "Sparse Image"
std::optional<DiskImageType> diskImageTypeFromRawValue(std::string_view text);

// The tools and folders of a disk-image export: the disk-image tool, the
// folder volumes are mounted in, and the shell and sudo of the core's runner.
struct DiskImageToolPaths {
    std::filesystem::path hdiutil = platform::HostPaths::hdiutil();
    std::filesystem::path volumesFolder = platform::HostPaths::volumesFolder();
    SystemToolPaths system;
};

// Exports files and folders of a case into a disk image: the sources are
// copied into a staging folder inside a new export folder, keeping their paths
// below a common root, and the image is built from that folder.
class DiskImageServiceType {
public:
    struct ImagingResult {
        std::filesystem::path outputDir; // the export folder
        std::filesystem::path imageURL;  // the image file in it
    };

    virtual ~DiskImageServiceType() = default;

    // Runs the export on a thread of its own. Every source must lie below
    // `root`. The image is named `imageName` plus the kind's extension, and
    // its volume `imageName`.
    virtual std::future<ImagingResult> executeImaging(std::vector<std::filesystem::path> sources,
                                                      std::string imageName, std::filesystem::path destination,
                                                      std::filesystem::path root,
                                                      std::optional<std::string> sudoPassword) = 0;

    // Stops the running command and calls `onTermination` once that is asked
    // for; does nothing (and does not call it) when no command runs.
    virtual void terminateImaging(std::function<void()> onTermination = {}) = 0;

    // `folder` + "QUARN_VESK_Export_Case_" + the current local time as
    // "yyyy-MM-dd'T'HH-mm-ss". Creates nothing.
    virtual std::filesystem::path createExportDirectoryURL(const std::filesystem::path& folder) const;
};

} // namespace quarn
