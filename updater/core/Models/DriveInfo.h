#pragma once

#include "core/Extensions/CollectionExtensions.h"
#include "core/Models/UUID.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quarn::updater {

// One partition or APFS volume of a drive. `id` is only the identity in lists;
// two values are the same partition when their identifiers are equal.
struct PartitionInfo {
    quarn::UUID id;
    std::string name;
    std::string identifier; // without "/dev/"
    std::string volumeUuid; // empty for a partition without a file system
    std::uint64_t size = 0;
    std::string contentType;
    std::optional<std::string> mountPoint;

    friend bool operator==(const PartitionInfo& lhs, const PartitionInfo& rhs)
    {
        return lhs.identifier == rhs.identifier;
    }
};

// A detected product drive or a blank drive offered for recovery. `id` is only
// the identity in lists; two values are the same drive when their disk node and
// serial number are equal.
struct DriveInfo {
    quarn::UUID id;
    std::string name;
    std::string serialNumber;     // the USB serial number, or a stand-in when the disk has none
    std::optional<std::string> usbSerial; // the disk's own USB serial number
    std::string diskNode;         // "/dev/diskN" of the disk holding the volumes
    std::string physicalDiskNode; // "/dev/diskN" of the physical disk the image is written to
    std::string modelName;
    std::uint64_t capacity = 0;
    // Every volume of the drive, mounted or not; several may share a name.
    std::vector<PartitionInfo> partitions;

    friend bool operator==(const DriveInfo& lhs, const DriveInfo& rhs)
    {
        return lhs.diskNode == rhs.diskNode && lhs.serialNumber == rhs.serialNumber;
    }
};

} // namespace quarn::updater

template <>
struct std::hash<quarn::updater::PartitionInfo> {
    std::size_t operator()(const quarn::updater::PartitionInfo& partition) const noexcept
    {
        return std::hash<std::string>{}(partition.identifier);
    }
};

template <>
struct std::hash<quarn::updater::DriveInfo> {
    std::size_t operator()(const quarn::updater::DriveInfo& drive) const noexcept
    {
        std::size_t seed = std::hash<std::string>{}(drive.diskNode);
        quarn::hashCombine(seed, std::hash<std::string>{}(drive.serialNumber));
        return seed;
    }
};
