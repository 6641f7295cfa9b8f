/*
 * Answers questions about a disk's partitions and APFS volumes by running the disk tool and
 * reading its property lists. Two listings feed the answers: partitionListing gives the partition
 * view of one disk, and containersOn picks that disk's containers out of the APFS listing.
 * mountPoints merges both, while the other queries use one of them or a volume's own description.
 * No listing is kept between calls, so each answer reflects the disk at the time of the call.
 */
#include "updater/core/Services/PartitionQueries.h"

#include "updater/core/Errors/ImageRestoreError.h"
#include "updater/core/Utils/Uppercased.h"

#include <algorithm>

namespace quarn::updater {
namespace {

bool contains(const std::vector<std::string>& list, std::string_view value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// A mount point worth recording: present and not empty, for a volume with a name.
void record(std::map<std::string, std::string>& mountPoints, const std::string& name,
    const std::optional<std::string>& mountPoint)
{
    // A later volume of the same name replaces the earlier entry, but one that is not mounted
    // leaves it alone.
    if (!name.empty() && mountPoint && !mountPoint->empty())
        mountPoints[name] = *mountPoint;
}

} // namespace

bool isRelevantAPFSVolume(std::string_view role, std::string_view name)
{
    // The name is upper-cased before the comparison, so a volume named as the system volume counts
    // in any case and whatever its role. Another volume with a role such as "Preboot" is left out.
    return role.empty() || role == "Data" || role == "System" || uppercased(name) == systemVolumeName;
}

PartitionQueries::PartitionQueries(DiskTools diskTools)
    : diskTools_(std::move(diskTools))
{
}

std::optional<std::vector<PropertyList>> PartitionQueries::partitionListing(const std::string& disk) const
{
    // Empty when the reply has no such array, which findDataPartition treats as an error and the
    // other callers as a disk without entries.
    return diskTools_.diskutilPropertyList({"list", "-plist", disk}).dictionaries("AllDisksAndPartitions");
}

std::vector<PropertyList> PartitionQueries::containersOn(const std::string& disk) const
{
    const std::string identifier = DiskIdentifier::fromNode(disk);
    std::vector<PropertyList> found;
    // The APFS listing is not limited to one disk, so containers are matched by the physical store
    // they lie on. The loop owns the vector that value_or returns, which is why its elements can
    // be moved out.
    for (auto& container : diskTools_.diskutilPropertyList({"apfs", "list", "-plist"})
                               .dictionaries("Containers")
                               .value_or(std::vector<PropertyList>()))
        if (DiskIdentifier::isDiskOrSliceOf(container.stringOrEmpty("DesignatedPhysicalStore"), identifier))
            found.push_back(std::move(container));
    return found;
}

DataPartition PartitionQueries::findDataPartition(const std::string& disk) const
{
    const auto entries = partitionListing(disk);
    if (!entries)
        throw ImageRestoreError::partitionNotFound("data");
    // A substring match in any case: "QUARN Tessel Data" qualifies, and so does "Database".
    const auto isDataVolume = [](const PropertyList& item) {
        return uppercased(item.stringOrEmpty("VolumeName")).find("DATA") != std::string::npos;
    };
    for (const auto& entry : *entries) {
        for (const auto& partition : entry.dictionaries("Partitions").value_or(std::vector<PropertyList>())) {
            const auto identifier = partition.string("DeviceIdentifier");
            // The flag decides how the caller grows the partition: a Content of "Apple_APFS" gives
            // true and a container resize, "Apple_HFS" gives false and a volume resize.
            if (isDataVolume(partition) && identifier)
                return {*identifier, uppercased(partition.stringOrEmpty("Content")).find("APFS") != std::string::npos};
        }
        for (const auto& volume : entry.dictionaries("APFSVolumes").value_or(std::vector<PropertyList>())) {
            const auto identifier = volume.string("DeviceIdentifier");
            // The entry's identifier is preferred to the volume's because the caller resizes the
            // container, not a single volume. For a volume disk5s1 listed under the entry disk5,
            // the result is disk5 with the APFS flag set.
            if (isDataVolume(volume) && identifier)
                return {entry.string("DeviceIdentifier").value_or(*identifier), true};
        }
    }
    throw ImageRestoreError::partitionNotFound("QUARN Tessel Data");
}

bool PartitionQueries::isAPFSDisk(const std::string& disk) const
{
    for (const auto& entry : partitionListing(disk).value_or(std::vector<PropertyList>())) {
        // The key alone settles it, before any partition's content type is looked at.
        if (entry.contains("APFSVolumes"))
            return true;
        for (const auto& partition : entry.dictionaries("Partitions").value_or(std::vector<PropertyList>()))
            if (uppercased(partition.stringOrEmpty("Content")).find("APFS") != std::string::npos)
                return true;
    }
    return false;
}

std::vector<std::string> PartitionQueries::apfsVolumes(const std::string& disk) const
{
    std::vector<std::string> identifiers;
    // Mounted or not, and whatever their role, the volumes of each container on the disk are
    // listed; one without an identifier is skipped.
    for (const auto& container : containersOn(disk))
        for (const auto& volume : container.dictionaries("Volumes").value_or(std::vector<PropertyList>()))
            if (auto identifier = volume.string("DeviceIdentifier"))
                identifiers.push_back(std::move(*identifier));
    return identifiers;
}

std::vector<std::string> PartitionQueries::apfsContainerReferences(const std::string& disk) const
{
    std::vector<std::string> references;
    for (const auto& container : containersOn(disk))
        if (auto reference = container.string("ContainerReference"))
            references.push_back(std::move(*reference));
    return references;
}

std::vector<std::pair<std::string, std::string>> PartitionQueries::mountedVolumes(const std::string& disk) const
{
    // Pairs rather than a map, so volumes that share a name or have none are all kept. Unlike
    // mountPoints, no role is filtered out.
    std::vector<std::pair<std::string, std::string>> volumes;
    const auto add = [&volumes](const PropertyList& volume) {
        const std::string mountPoint = volume.stringOrEmpty("MountPoint");
        if (!mountPoint.empty())
            volumes.emplace_back(volume.stringOrEmpty("VolumeName"), mountPoint);
    };
    for (const auto& entry : partitionListing(disk).value_or(std::vector<PropertyList>())) {
        for (const auto& partition : entry.dictionaries("Partitions").value_or(std::vector<PropertyList>()))
            add(partition);
        for (const auto& volume : entry.dictionaries("APFSVolumes").value_or(std::vector<PropertyList>()))
            add(volume);
    }
    return volumes;
}

std::optional<std::string> PartitionQueries::volumeMountPoint(const std::string& volume) const
{
    const PropertyList description = diskTools_.diskutilPropertyList({"info", "-plist", volume});
    // A reply of another shape is an error, so that an empty result means only that the volume has
    // no mount point.
    if (!description.isDictionary())
        throw PropertyListError();
    auto mountPoint = description.string("MountPoint");
    if (!mountPoint || mountPoint->empty())
        return std::nullopt;
    return mountPoint;
}

std::map<std::string, std::string> PartitionQueries::mountPoints(const std::string& disk) const
{
    std::map<std::string, std::string> mountPoints;
    for (const auto& entry : partitionListing(disk).value_or(std::vector<PropertyList>())) {
        for (const auto& partition : entry.dictionaries("Partitions").value_or(std::vector<PropertyList>()))
            record(mountPoints, partition.stringOrEmpty("VolumeName"), partition.string("MountPoint"));
        for (const auto& volume : entry.dictionaries("APFSVolumes").value_or(std::vector<PropertyList>())) {
            const std::string name = volume.stringOrEmpty("VolumeName");
            if (isRelevantAPFSVolume(volume.stringOrEmpty("APFSVolumeRole"), name))
                record(mountPoints, name, volume.string("MountPoint"));
        }
    }

    // The container listing names volumes by their roles; their mount points
    // come from each volume's own description.
    std::vector<PropertyList> containers;
    // The container listing only adds to the result: when it fails, what the partition listing
    // gave is still returned. A failure of the partition listing itself is thrown, as it ran
    // outside this block.
    try {
        containers = containersOn(disk);
    } catch (const std::exception&) {
        return mountPoints;
    }
    for (const auto& container : containers) {
        for (const auto& volume : container.dictionaries("Volumes").value_or(std::vector<PropertyList>())) {
            const std::string name = volume.stringOrEmpty("Name");
            const auto roles = volume.strings("Roles").value_or(std::vector<std::string>());
            // Same rule as isRelevantAPFSVolume, applied to a list: one matching role is enough,
            // and an empty list or an empty role counts as no role.
            const bool relevant = roles.empty() || contains(roles, "Data") || contains(roles, "System")
                || contains(roles, "") || uppercased(name) == systemVolumeName;
            const auto identifier = volume.string("DeviceIdentifier");
            // Tested before the call below, which runs the tool once for each volume that remains.
            if (!relevant || name.empty() || !identifier)
                continue;
            // A volume whose description cannot be read is passed over, keeping any mount point
            // already recorded under its name.
            if (const auto info = diskTools_.diskutilDictionaryIfReadable({"info", "-plist", *identifier}))
                record(mountPoints, name, info->string("MountPoint"));
        }
    }
    return mountPoints;
}

} // namespace quarn::updater
