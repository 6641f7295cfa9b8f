#pragma once

#include "core/Services/FileManagerService.h"
#include "platform/MacPlatform.h"
#include "updater/core/LogStore.h"
#include "updater/core/Models/DriveInfo.h"
#include "updater/core/Services/DiskTools.h"
#include "updater/core/Services/ServiceLog.h"
#include "updater/core/Services/VolumeIdentity.h"

#include <optional>
#include <string>
#include <vector>

namespace quarn::updater {

// Finds the product drives connected to the Mac, and in recovery mode the
// blank external disks that could become one. Keeps no state: every call scans
// afresh. Its calls wait on the disk tools for seconds, so they run off the main
// thread (see runOffMainThread); their messages reach the log on the main
// thread in order.
class USBService {
public:
    explicit USBService(LogStore& logger = LogStore::shared(), FileManagerService fileManagerSvc = FileManagerService(),
        const platform::MacPlatform& platform = platform::MacPlatform::current(), DiskTools diskTools = DiskTools());

    // One DriveInfo per product drive (a disk with a volume named LIVE, SONOMA
    // or QUARN VESK) found through the mounted external volumes, in the order
    // first found. Failures of single volumes are skipped.
    std::vector<DriveInfo> detectDrives() const;

    // The non-empty "USB Serial Number" of every USB device, in registry order.
    std::vector<std::string> usbSerialNumbers() const;

    // Every physical, external whole disk above the minimum size that is not the
    // boot disk nor disk0, in the tool's order. Throws the runner's error when the
    // boot disk query or the disk listing fails.
    std::vector<DriveInfo> scanBlankExternalDrives() const;

private:
    // The disk behind one mounted volume.
    struct InternalDiskInfo {
        std::string deviceNode;
        std::string physicalDeviceNode;
        std::string diskIdentifier;
        std::string modelName;
        std::uint64_t totalSize = 0;
        std::optional<std::string> usbSerial;
        std::vector<PartitionInfo> partitions;

        bool isProductDrive() const;
    };

    void log(std::string message, QLogger::LogLevel level = QLogger::LogLevel::info) const;
    std::optional<InternalDiskInfo> diskInfo(const std::string& volumePath) const;
    // The partitions and APFS volumes that the disk's listing names, mounted or
    // not; none when the listing cannot be read.
    std::vector<PartitionInfo> volumesOf(const std::string& diskIdentifier) const;

    LogFunction log_;
    FileManagerService fileManagerSvc_;
    const platform::MacPlatform* platform_;
    DiskTools diskTools_;
    VolumeIdentities identities_;
};

} // namespace quarn::updater
