/*
 * Turns the external volumes mounted on the Mac into one record per physical product drive.
 * detectDrives takes the mounts from the file manager, drops the internal ones and has the rest
 * described by diskInfo, which joins what diskutil says of the volume, its whole disk and the
 * physical disk beneath. The listing read by volumesOf then decides whether the disk is a product
 * drive. Serials of the connected USB devices are read up front as a fallback, and findings that
 * share a physical disk are merged last.
 */
#include "updater/core/Services/USBService.h"

#include "updater/core/Services/PartitionQueries.h"
#include "updater/core/Utils/Uppercased.h"

#include <algorithm>

namespace quarn::updater {

// Members are initialised in the order the class declares them, so diskTools is copied into
// diskTools_ before it is moved into identities_. The platform is kept by pointer and must outlive
// the service.
USBService::USBService(LogStore& logger, FileManagerService fileManagerSvc, const platform::MacPlatform& platform,
    DiskTools diskTools)
    : log_(mainThreadLog(logger)),
      fileManagerSvc_(std::move(fileManagerSvc)),
      platform_(&platform),
      diskTools_(diskTools),
      identities_(std::move(diskTools), platform)
{
}

void USBService::log(std::string message, QLogger::LogLevel level) const { log_(std::move(message), level); }

bool USBService::InternalDiskInfo::isProductDrive() const
{
    // One matching volume is enough, and the whole name must match in any case: "Sonoma" counts,
    // "LIVE 2" does not. A disk with no listed partitions is no product drive.
    return std::any_of(partitions.begin(), partitions.end(), [](const PartitionInfo& partition) {
        const std::string name = uppercased(partition.name);
        return name == "LIVE" || name == "SONOMA" || name == "QUARN VESK";
    });
}

std::vector<std::string> USBService::usbSerialNumbers() const
{
    std::vector<std::string> serials;
    for (const auto& device : platform_->usbDevices().value_or(std::vector<platform::UsbDevice>()))
        if (device.serialNumber && !device.serialNumber->empty())
            serials.push_back(*device.serialNumber);
    return serials;
}

std::vector<PartitionInfo> USBService::volumesOf(const std::string& diskIdentifier) const
{
    // An unreadable property list leaves this unset and so yields no volumes; exceptions of other
    // types go on to the caller.
    std::optional<std::vector<PropertyList>> entries;
    try {
        entries = diskTools_.diskutilPropertyList({"list", "-plist", "/dev/" + diskIdentifier})
                      .dictionaries("AllDisksAndPartitions");
    } catch (const PropertyListError&) {
    }
    std::vector<PartitionInfo> volumes;
    const auto add = [&volumes](const PropertyList& item, std::string contentType) {
        PartitionInfo partition;
        partition.name = item.stringOrEmpty("VolumeName");
        partition.identifier = item.stringOrEmpty("DeviceIdentifier");
        partition.size = item.unsignedInteger("Size").value_or(0);
        partition.contentType = std::move(contentType);
        partition.volumeUuid = item.stringOrEmpty("VolumeUUID");
        partition.mountPoint = item.string("MountPoint");
        if (partition.mountPoint && partition.mountPoint->empty())
            partition.mountPoint.reset();
        volumes.push_back(std::move(partition));
    };
    for (const auto& entry : entries.value_or(std::vector<PropertyList>())) {
        if (entry.isEmptyDictionary())
            continue;
        for (const auto& partition : entry.dictionaries("Partitions").value_or(std::vector<PropertyList>()))
            add(partition, partition.stringOrEmpty("Content"));
        // APFS volumes are listed under a key of their own and get a fixed content type; those
        // that isRelevantAPFSVolume turns down by role and name are left out.
        for (const auto& apfsVolume : entry.dictionaries("APFSVolumes").value_or(std::vector<PropertyList>()))
            if (isRelevantAPFSVolume(apfsVolume.stringOrEmpty("APFSVolumeRole"), apfsVolume.stringOrEmpty("VolumeName")))
                add(apfsVolume, "Apple_APFS");
    }
    return volumes;
}

std::optional<USBService::InternalDiskInfo> USBService::diskInfo(const std::string& volumePath) const
{
    std::optional<PropertyList> volume;
    try {
        volume = diskTools_.diskutilPropertyList({"info", "-plist", volumePath});
    } catch (const PropertyListError&) {
    }
    if (!volume || !volume->isDictionary())
        return std::nullopt;

    InternalDiskInfo disk;
    // For an APFS volume the parent is the synthesized container, say disk5, and not the disk that
    // was plugged in; the physical node worked out below leads to that one, say /dev/disk4.
    disk.diskIdentifier = volume->string("ParentWholeDisk")
                              .value_or(DiskIdentifier::fromNode(volume->stringOrEmpty("DeviceNode")));
    disk.modelName = volume->stringOrEmpty("MediaName");
    disk.totalSize = volume->unsignedInteger("TotalSize").value_or(0);
    if (disk.modelName.empty() && !disk.diskIdentifier.empty())
        if (const auto whole = diskTools_.diskutilDictionaryIfReadable({"info", "-plist", "/dev/" + disk.diskIdentifier}))
            disk.modelName = whole->stringOrEmpty("MediaName");

    disk.partitions = volumesOf(disk.diskIdentifier);

    disk.deviceNode = "/dev/" + disk.diskIdentifier;
    disk.physicalDeviceNode = identities_.physicalDiskNode(disk.diskIdentifier, *volume);
    const std::string physicalIdentifier = DiskIdentifier::fromNode(disk.physicalDeviceNode);
    // A container can be smaller than the disk under it: 60 GB on a 64 GB disk gives 64. A missing
    // or smaller figure leaves the volume's own size in place.
    if (const auto physical = diskTools_.diskutilDictionaryIfReadable({"info", "-plist", disk.physicalDeviceNode}))
        if (const auto size = physical->unsignedInteger("TotalSize"); size && *size >= disk.totalSize)
            disk.totalSize = *size;
    disk.usbSerial = identities_.usbSerial(physicalIdentifier);
    return disk;
}

std::vector<DriveInfo> USBService::detectDrives() const
{
    log("Scanning for QUARN VESK USB drives...");
    const std::vector<std::string> serials = usbSerialNumbers();
    log("Found " + std::to_string(serials.size()) + " USB device serial(s)", QLogger::LogLevel::debug);

    std::vector<DriveModel> externalVolumes = fileManagerSvc_.fetchMountedDrives();
    std::erase_if(externalVolumes, [](const DriveModel& volume) { return volume.isInternal(); });
    log("Found " + std::to_string(externalVolumes.size()) + " external volume(s)", QLogger::LogLevel::debug);

    std::vector<DriveInfo> findings;
    for (const auto& volume : externalVolumes) {
        std::optional<InternalDiskInfo> disk;
        // A volume may be unmounted while the scan runs; its failure costs only its own finding.
        try {
            disk = diskInfo(volume.url().string());
        } catch (const std::exception&) {
        }
        if (!disk || !disk->isProductDrive())
            continue;
        const auto matched = std::find_if(serials.begin(), serials.end(), [&disk](const std::string& serial) {
            return disk->modelName.find(serial) != std::string::npos
                || disk->diskIdentifier.find(serial) != std::string::npos;
        });

        DriveInfo drive;
        drive.usbSerial = disk->usbSerial;
        // The disk's own serial comes first, then a connected device's serial that appears in the
        // model name or disk identifier, then the first serial in the list, and the disk
        // identifier when the list is empty. usbSerial stays unset in the fallback cases, which
        // tells a serial read from this disk from a substitute.
        drive.serialNumber = disk->usbSerial ? *disk->usbSerial
            : matched != serials.end()       ? *matched
            : !serials.empty()               ? serials.front()
                                             : disk->diskIdentifier;
        drive.name = disk->modelName.empty() ? volume.name() : disk->modelName;
        drive.diskNode = disk->deviceNode;
        drive.physicalDiskNode = disk->physicalDeviceNode;
        drive.modelName = disk->modelName;
        drive.capacity = disk->totalSize;
        drive.partitions = std::move(disk->partitions);
        log("Detected QUARN VESK drive: " + drive.name + " (serial: " + drive.serialNumber + ")");
        findings.push_back(std::move(drive));
    }

    // Every mounted volume of a drive gave its own finding. They are folded per
    // physical disk: two drives can come out with the same fallback serial.
    std::vector<DriveInfo> drives;
    for (auto& finding : findings) {
        const auto taken = std::find_if(drives.begin(), drives.end(), [&finding](const DriveInfo& drive) {
            return drive.physicalDiskNode == finding.physicalDiskNode;
        });
        // A volume on disk4 itself and one in a container disk5 above it can give two findings,
        // both with /dev/disk4 as physical node. The first sets name, serial and diskNode; later
        // ones only add partitions not yet listed and can raise the capacity.
        if (taken == drives.end()) {
            drives.push_back(std::move(finding));
            continue;
        }
        for (auto& partition : finding.partitions)
            if (std::find(taken->partitions.begin(), taken->partitions.end(), partition) == taken->partitions.end())
                taken->partitions.push_back(std::move(partition));
        taken->capacity = std::max(taken->capacity, finding.capacity);
    }
    return drives;
}

} // namespace quarn::updater
