#include "updater/core/Constants.h"
#include "updater/core/Services/USBService.h"

namespace quarn::updater {

std::vector<DriveInfo> USBService::scanBlankExternalDrives() const
{
    log("Recovery scan: looking for blank external drives...");
    const std::vector<std::string> serials = usbSerialNumbers();

    // The Mac's own disk is never offered: neither the boot volume's parent
    // (for APFS the synthesized container) nor the physical disk under it.
    BootDisk boot = diskTools_.bootDisk();
    if (!boot.parentWholeDisk)
        boot.parentWholeDisk = "disk0";

    std::optional<std::vector<std::string>> wholeDisks;
    try {
        wholeDisks = diskTools_.diskutilPropertyList({"list", "-plist"}).strings("WholeDisks");
    } catch (const PropertyListError&) {
    }

    std::vector<DriveInfo> candidates;
    for (const auto& disk : wholeDisks.value_or(std::vector<std::string>())) {
        if (boot.isBootDisk(disk) || disk == "disk0")
            continue;
        const std::string node = "/dev/" + disk;
        const auto info = diskTools_.diskutilDictionaryIfReadable({"info", "-plist", node});
        if (!info || info->isEmptyDictionary() || info->boolean("Internal") != false
            || info->boolean("WholeDisk") != true || info->string("VirtualOrPhysical") == "Virtual")
            continue;

        const std::string mediaName = info->string("MediaName").value_or("External Drive");
        const std::uint64_t size = info->unsignedInteger("TotalSize").value_or(0);
        const std::string sizeText = gigabytesText(size);
        if (size < Constants::minimumDriveSizeBytes) {
            log("Recovery scan: skipping " + mediaName + " at " + node + " (" + sizeText + " GB) — below minimum "
                + std::string(Constants::minimumDriveSizeDisplay));
            continue;
        }
        DriveInfo candidate;
        candidate.name = mediaName.empty() ? "External Drive" : mediaName;
        // The disk's own serial, as detection takes it: with a second USB device
        // the first serial of the Mac may be another device's.
        candidate.usbSerial = identities_.usbSerial(disk);
        candidate.serialNumber = candidate.usbSerial.value_or(serials.empty() ? disk : serials.front());
        candidate.diskNode = node;
        candidate.physicalDiskNode = node;
        candidate.modelName = mediaName;
        candidate.capacity = size;
        // What tells this drive from another put in its place, where it has no serial.
        candidate.partitions = volumesOf(disk);
        candidates.push_back(std::move(candidate));
        log("Recovery scan: found external drive: " + mediaName + " at " + node + " (" + sizeText + " GB)");
    }
    return candidates;
}

} // namespace quarn::updater
