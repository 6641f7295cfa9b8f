/*
 * Answers platform queries from public fields, so code that takes a MacPlatform sees the machine a
 * test describes instead of the real one. Most getters read their field at each call, so a change
 * shows in the next answer. Queries without a field give a fixed answer, mostly that nothing is
 * there. Nothing locks the fields, so they must not change while another thread reads them.
 */
#pragma once

#include "platform/MacPlatform.h"

#include <map>
#include <set>

namespace quarn::testing {

// A Mac whose facts a test sets field by field.
class FakeMacPlatform : public platform::MacPlatform {
public:
    platform::OperatingSystemVersion version{14, 5, 0};
    std::string hardwareName = "arm64";
    std::optional<std::string> serialNumber;
    bool t2 = false;
    std::string login = "examiner";
    // An empty list means that no volumes are mounted. Setting std::nullopt instead makes
    // mountedVolumes return no list at all.
    std::optional<std::vector<platform::MountedVolume>> volumes = std::vector<platform::MountedVolume>{};
    // Mount points of the volumes among `volumes` that the system hides.
    std::set<std::filesystem::path> hiddenMountPoints;
    // The maps below are searched by exact path: an entry for "/Volumes/A" is not found by
    // "/Volumes/A/" or by a file inside it.
    std::map<std::filesystem::path, std::string> volumeUuids;
    std::map<std::filesystem::path, platform::VolumeCapacity> capacities;
    std::map<std::filesystem::path, platform::SpotlightItem> spotlightItems;

    platform::OperatingSystemVersion operatingSystemVersion() const override { return version; }
    std::string machineHardwareName() const override { return hardwareName; }
    std::optional<std::string> platformSerialNumber() const override { return serialNumber; }
    bool hasT2Controller() const override { return t2; }
    std::string loginName() const override { return login; }
    std::optional<std::vector<platform::UsbDevice>> usbDevices() const override { return std::nullopt; }
    std::optional<std::vector<std::optional<std::string>>> mediaParentUsbSerialNumbers(const std::string&) const override
    {
        return std::nullopt;
    }
    std::optional<std::vector<platform::MountedVolume>> mountedVolumes(platform::VolumeEnumerationOptions options) const override
    {
        // The filter works on a copy, so hidden volumes remain in the field for a later call with
        // other options.
        auto listed = volumes;
        if (listed && options == platform::VolumeEnumerationOptions::skipHiddenVolumes)
            std::erase_if(*listed, [this](const auto& volume) { return hiddenMountPoints.contains(volume.mountPoint); });
        return listed;
    }
    std::optional<std::string> volumeUuid(const std::filesystem::path& path) const override
    {
        const auto found = volumeUuids.find(path);
        return found == volumeUuids.end() ? std::nullopt : std::optional(found->second);
    }
    platform::VolumeCapacity volumeCapacity(const std::filesystem::path& path) const override
    {
        const auto found = capacities.find(path);
        // Unlike the other lookups by path, which return std::nullopt, an unknown path throws
        // here, as a volume that is gone would.
        if (found == capacities.end())
            throw std::filesystem::filesystem_error("No such volume", path,
                                                    std::make_error_code(std::errc::no_such_file_or_directory));
        return found->second;
    }
    bool isReadableImage(const std::filesystem::path&) const override { return false; }
    bool setIcon(const std::filesystem::path&, const std::filesystem::path&) override { return false; }
    std::optional<platform::SpotlightItem> spotlightItem(const std::filesystem::path& path) const override
    {
        const auto found = spotlightItems.find(path);
        return found == spotlightItems.end() ? std::nullopt : std::optional(found->second);
    }
    std::filesystem::path mainBundlePath() const override { return {}; }
    std::optional<std::filesystem::path> pathForResource(const std::string&, const std::string&,
                                                         const std::string&) const override
    {
        return std::nullopt;
    }
    // Callers get a null pointer, so code that needs a privileged task cannot run one through this
    // class.
    std::unique_ptr<platform::PrivilegedTask> makePrivilegedTask() const override { return nullptr; }
};

} // namespace quarn::testing
