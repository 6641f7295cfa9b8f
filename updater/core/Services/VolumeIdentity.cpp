/*
 * Reads who a volume or drive is from diskutil and the I/O registry, and compares such identities
 * later to tell whether the same drive is still there. Device names are first traced through APFS
 * containers down to the physical disk, since the comparisons start from that. A USB serial
 * number, where the drive has one, then settles the plain comparison; volume UUIDs stand in for it
 * otherwise. A comparison against the volumes a backup read asks for both serial and UUIDs.
 */
#include "updater/core/Services/VolumeIdentity.h"

#include <algorithm>

namespace quarn::updater {
namespace {

// True for an empty list, so callers deal with that case before they ask.
bool holdsEveryVolumeOf(const DriveIdentity& drive, const std::vector<std::string>& volumeUuids)
{
    return std::ranges::all_of(volumeUuids, [&drive](const std::string& uuid) {
        return std::ranges::find(drive.volumeUuids, uuid) != drive.volumeUuids.end();
    });
}

} // namespace

bool DriveIdentity::holds(const VolumeIdentity& volume) const
{
    if (volume.physicalDisk != physicalDisk)
        return false;
    if (usbSerial)
        return volume.usbSerial == usbSerial;
    // A volume that reports a serial cannot be on a drive that has none, and a volume without a
    // UUID matches nothing.
    return !volume.usbSerial && !volume.volumeUuid.empty() && std::ranges::find(volumeUuids, volume.volumeUuid) != volumeUuids.end();
}

bool DriveIdentity::isSameDriveAs(const DriveIdentity& now) const
{
    if (now.physicalDisk != physicalDisk)
        return false;
    if (usbSerial)
        return now.usbSerial == usbSerial;
    if (now.usbSerial)
        return false;
    // Without this case the check below would accept any drive at all, as there would be no UUID
    // to look for.
    if (volumeUuids.empty())
        return now.volumeUuids.empty();
    // The check runs one way: a drive that had volumes A and B is still the same with A, B and C,
    // but not with A alone.
    return holdsEveryVolumeOf(now, volumeUuids);
}

bool DriveIdentity::isSameDriveAs(const DriveIdentity& now, const std::vector<std::string>& volumesRead) const
{
    if (volumesRead.empty())
        return isSameDriveAs(now);
    // The serials must be equal here even when both are unset, and a matching serial does not
    // excuse a missing volume. If A and B were read, a drive now holding A, B and D passes.
    return now.physicalDisk == physicalDisk && now.usbSerial == usbSerial && holdsEveryVolumeOf(now, volumesRead);
}

DriveIdentity driveIdentity(const DriveInfo& drive)
{
    DriveIdentity identity{DiskIdentifier::fromNode(drive.physicalDiskNode), drive.usbSerial, {}};
    for (const PartitionInfo& partition : drive.partitions)
        if (!partition.volumeUuid.empty())
            identity.volumeUuids.push_back(partition.volumeUuid);
    return identity;
}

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
    // diskutil also describes unmounted volumes and whole disks; without a mount point they are no
    // result here.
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
    // The description of an APFS volume may name its store directly, which saves a second run of
    // diskutil. Otherwise the container list is searched for the one whose reference is this whole
    // disk.
    if (const auto store = info.string("APFSPhysicalStore"))
        return "/dev/" + DiskIdentifier::withoutSliceSuffix(*store);
    if (const auto listing = diskTools_.diskutilDictionaryIfReadable({"apfs", "list", "-plist"}))
        for (const auto& container : listing->dictionaries("Containers").value_or(std::vector<PropertyList>()))
            if (container.stringOrEmpty("ContainerReference") == wholeDisk)
                if (const auto store = container.string("DesignatedPhysicalStore"))
                    return "/dev/" + DiskIdentifier::withoutSliceSuffix(*store);
    // No container matched, as for a disk without APFS, so the whole disk counts as the physical
    // one.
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

std::optional<DriveIdentity> VolumeIdentities::driveAt(const std::string& physicalDiskNode) const
{
    const auto listing = diskTools_.diskutilDictionaryIfReadable({"list", "-plist", physicalDiskNode});
    const auto entries = listing ? listing->dictionaries("AllDisksAndPartitions") : std::nullopt;
    // An unreadable listing gives no identity, which differs from a readable one without volumes:
    // that gives an identity with an empty UUID list.
    if (!entries)
        return std::nullopt;
    const std::string disk = DiskIdentifier::fromNode(physicalDiskNode);
    DriveIdentity drive{disk, usbSerial(disk), {}};
    for (const PropertyList& entry : *entries)
        for (const char* key : {"Partitions", "APFSVolumes"})
            for (const PropertyList& item : entry.dictionaries(key).value_or(std::vector<PropertyList>()))
                if (const auto uuid = item.string("VolumeUUID"); uuid && !uuid->empty())
                    drive.volumeUuids.push_back(*uuid);
    return drive;
}

} // namespace quarn::updater
