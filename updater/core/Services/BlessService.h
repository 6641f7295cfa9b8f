#pragma once

#include "core/Utils/SysCmdUtility.h"
#include "updater/core/Services/DiskTools.h"
#include "platform/HostPaths.h"
#include "platform/MacPlatform.h"
#include "updater/core/Services/ServiceLog.h"

#include <filesystem>
#include <mutex>
#include <string>

namespace quarn::updater {

// The two tools of the attribute route.
struct VolumeIconToolPaths {
    std::filesystem::path setFile = platform::HostPaths::setFile();
    std::filesystem::path touch = platform::HostPaths::touch();
};

// Makes a mounted volume show the icon it carries in ".VolumeIcon.icns" at its
// top: through the workspace when it accepts the file as an image, otherwise
// by setting the volume's custom-icon attribute with SetFile and touching the
// icon file. Installs and copies nothing. Calls block their caller and run one
// at a time.
class BlessService {
public:
    using ToolPaths = VolumeIconToolPaths;

    // `platform` must outlive the service.
    explicit BlessService(platform::MacPlatform& platform = platform::MacPlatform::current(),
        SysCmdUtility commandRunner = updaterCommandRunner(), ToolPaths toolPaths = ToolPaths(), LogFunction log = mainThreadLog(LogStore::shared()));

    // Never fails: every problem is logged and the call returns. `volumeName`
    // only names the volume in the log.
    void applyVolumeIcon(const std::string& volumeName, const std::string& mountPath);

private:
    void applyWithSetFile(const std::string& volumeName, const std::filesystem::path& mountPath,
        const std::filesystem::path& iconPath, const std::string& routeText);

    platform::MacPlatform* platform_;
    SysCmdUtility commandRunner_;
    ToolPaths toolPaths_;
    LogFunction log_;
    std::mutex callMutex_;
};

} // namespace quarn::updater
