#pragma once

#include "platform/MacPlatform.h"
#include "updater/core/Models/DriveInfo.h"
#include "updater/core/Services/DiskTools.h"

#include <optional>
#include <string>
#include <vector>

namespace quarn::updater {

// What tells a volume from every other one the Mac may see: its device and
// UUID, and the physical disk and USB serial number of the drive holding it.
// No part alone serves: device identifiers are handed to the next disk that
// comes, and drives written from one image share their volumes' UUIDs.
struct VolumeIdentity {
    std::string device;     // "disk5s3"
    std::string volumeUuid; // empty when the tool names none
    std::string physicalDisk; // "disk4"
    std::optional<std::string> usbSerial;

    friend bool operator==(const VolumeIdentity&, const VolumeIdentity&) = default;
};

// The drive a run works on: its physical disk and USB serial number, which the
// written drive keeps while its volumes are new. A drive without a serial
// number is told by the UUIDs of its volumes; drives written from one image
// share those, so then nothing tells them apart.
struct DriveIdentity {
    std::string physicalDisk; // "disk4"
    std::optional<std::string> usbSerial;
    std::vector<std::string> volumeUuids; // what tells the drive without a serial number

    // Whether the volume is on this drive. Two drives without serial numbers
    // are not one by that: the volume's UUID must be one of the drive's.
    bool holds(const VolumeIdentity& volume) const;
    // Whether `now`, what is at this drive's physical disk now, is this drive:
    // its serial number, or without one every volume it had (and none when it
    // had none).
    bool isSameDriveAs(const DriveIdentity& now) const;
    // Whether `now` is this drive as a backup read it: every volume the backup
    // read from (`volumesRead`, UUIDs) is on it, and so is its serial number
    // where it has one (none where it has none). Its other volumes may have
    // changed since. Two drives of one serial number, or none, last written
    // from one image hold the same volumes: nothing tells them apart. With
    // no volume read, as isSameDriveAs.
    bool isSameDriveAs(const DriveIdentity& now, const std::vector<std::string>& volumesRead) const;
};

// The identity of a detected drive: its volumes as detection found them.
DriveIdentity driveIdentity(const DriveInfo& drive);

// A mounted volume as the disk tool and the I/O registry describe it now.
struct DescribedVolume {
    std::string name;
    std::string mountPoint;
    VolumeIdentity identity;
};

// Asks the disk tool and the I/O registry who a volume is. Every call looks anew.
class VolumeIdentities {
public:
    explicit VolumeIdentities(DiskTools diskTools = DiskTools(),
        const platform::MacPlatform& platform = platform::MacPlatform::current());

    // The mounted volume holding `pathOrDevice`; none when nothing mounted
    // holds it or the tool cannot describe it.
    std::optional<DescribedVolume> describe(const std::string& pathOrDevice) const;
    // "/dev/disk4": the physical disk under the whole disk `wholeDisk` ("disk5")
    // whose description (`diskutil info`) is `info`, through its APFS store.
    std::string physicalDiskNode(const std::string& wholeDisk, const PropertyList& info) const;
    // The "USB Serial Number" nearest to the media `bsdName` in the I/O registry.
    std::optional<std::string> usbSerial(const std::string& bsdName) const;
    // The drive at the physical disk `physicalDiskNode` ("/dev/disk4") now:
    // its serial number and the UUIDs of every volume the disk's listing
    // names; none when the listing cannot be read.
    std::optional<DriveIdentity> driveAt(const std::string& physicalDiskNode) const;

private:
    DiskTools diskTools_;
    const platform::MacPlatform* platform_;
};

} // namespace quarn::updater
