#include "updater/core/Services/VolumeIdentity.h"

namespace quarn::updater {

VolumeIdentities::VolumeIdentities(DiskTools diskTools, const platform::MacPlatform& platform)
    : diskTools_(std::move(diskTools)),
      platform_(&platform)
{
}

std::optional<DescribedVolume> VolumeIdentities::describe(const std::string& pathOrDevice) const
{
    const auto info = diskTools_.diskutilDictionaryIfReadable({"info", "-plist", pathOrDevice});
    if (!info)
        return std::nullopt;
    auto mountPoint = info->string("MountPoint");
    const auto device = info->string("DeviceIdentifier");
    if (!mountPoint || mountPoint->empty() || !device || device->empty())
        return std::nullopt;
    const std::string wholeDisk = info->string("ParentWholeDisk").value_or(DiskIdentifier::withoutSliceSuffix(*device));
    return DescribedVolume{
        .name = info->stringOrEmpty("VolumeName"),
        .mountPoint = std::move(*mountPoint),
        .identity = {.device = *device,
            .volumeUuid = info->stringOrEmpty("VolumeUUID"),
            .physicalDisk = DiskIdentifier::fromNode(physicalDiskNode(wholeDisk, *info)),
            .usbSerial = usbSerial(*device)},
    };
}

std::string VolumeIdentities::physicalDiskNode(const std::string& wholeDisk, const PropertyList& info) const
{
    if (const auto store = info.string("APFSPhysicalStore"))
        return "/dev/" + DiskIdentifier::withoutSliceSuffix(*store);
    if (const auto listing = diskTools_.diskutilDictionaryIfReadable({"apfs", "list", "-plist"}))
        for (const auto& container : listing->dictionaries("Containers").value_or(std::vector<PropertyList>()))
            if (container.stringOrEmpty("ContainerReference") == wholeDisk)
                if (const auto store = container.string("DesignatedPhysicalStore"))
                    return "/dev/" + DiskIdentifier::withoutSliceSuffix(*store);
    return "/dev/" + wholeDisk;
}

std::optional<std::string> VolumeIdentities::usbSerial(const std::string& bsdName) const
{
    for (const auto& serial : platform_->mediaParentUsbSerialNumbers(bsdName).value_or(
             std::vector<std::optional<std::string>>()))
        if (serial && !serial->empty())
            return serial;
    return std::nullopt;
}

} // namespace quarn::updater
