/*
 * Declares the platform that is backed by a sandbox folder and otherwise holds no state. Its
 * methods can be called in any order, since each one works out its answer from the folder or the
 * host at the time of the call.
 */
#pragma once

#include "platform/MacPlatform.h"

#include <filesystem>

namespace quarn::platform {

// The Mac as the sandbox folder describes it (see platform/sandbox/Sandbox.h).
class SimulatedMac final : public MacPlatform {
public:
    // Only stores the path; the folder is first looked at when a method needs it.
    explicit SimulatedMac(std::filesystem::path sandboxRoot);

    OperatingSystemVersion operatingSystemVersion() const override;
    std::string machineHardwareName() const override;
    std::optional<std::string> platformSerialNumber() const override;
    bool hasT2Controller() const override;
    std::string loginName() const override;

    std::optional<std::vector<UsbDevice>> usbDevices() const override;
    std::optional<std::vector<std::optional<std::string>>>
    mediaParentUsbSerialNumbers(const std::string& bsdName) const override;

    std::optional<std::vector<MountedVolume>> mountedVolumes(VolumeEnumerationOptions options) const override;
    std::optional<std::string> volumeUuid(const std::filesystem::path& path) const override;
    VolumeCapacity volumeCapacity(const std::filesystem::path& path) const override;

    bool isReadableImage(const std::filesystem::path& file) const override;
    // The one method that is not const: it writes the sandbox's description back.
    bool setIcon(const std::filesystem::path& imageFile, const std::filesystem::path& target) override;

    std::optional<SpotlightItem> spotlightItem(const std::filesystem::path& path) const override;

    std::filesystem::path mainBundlePath() const override;
    // The default is repeated from the interface because C++ picks default arguments by the static
    // type of the object.
    std::optional<std::filesystem::path> pathForResource(const std::string& name, const std::string& type,
                                                         const std::string& subdirectory = {}) const override;

    std::unique_ptr<PrivilegedTask> makePrivilegedTask() const override;

private:
    std::filesystem::path root_;
};

} // namespace quarn::platform
