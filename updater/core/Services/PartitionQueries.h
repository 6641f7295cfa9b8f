#pragma once

#include "updater/core/Services/DiskTools.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarn::updater {

// The name of the toolkit disk's macOS system volume, in capitals.
inline constexpr std::string_view systemVolumeName = "SONOMA";

// The partition to grow after a write, and how to grow it.
struct DataPartition {
    std::string identifier;
    bool isAPFS = false; // grown as an APFS container, else as an HFS+ volume

    friend bool operator==(const DataPartition&, const DataPartition&) = default;
};

// Read-only questions about a freshly written disk, answered from the disk
// tool's property lists; nothing is cached, every call reads the disk anew.
// `disk` is a device node ("/dev/disk4") or a bare identifier ("disk4"). Each
// throws the runner's error and the property-list reader's error of the listing
// it depends on; what else they do with a listing of another shape is told below.
class PartitionQueries {
public:
    explicit PartitionQueries(DiskTools diskTools = DiskTools());

    // The first partition, then APFS volume, whose upper-cased name contains
    // "DATA"; for an APFS volume its container when the listing names one.
    // Throws ImageRestoreError::partitionNotFound ("data" for a listing of
    // another shape, "QUARN Tessel Data" when nothing matches).
    DataPartition findDataPartition(const std::string& disk) const;
    // False for a listing of another shape.
    bool isAPFSDisk(const std::string& disk) const;
    // Volume identifiers and references of the APFS containers whose physical
    // store lies on the disk, in listing order; empty for a listing of another shape.
    std::vector<std::string> apfsVolumes(const std::string& disk) const;
    std::vector<std::string> apfsContainerReferences(const std::string& disk) const;
    // Volume name → mount point of the disk's mounted partitions and of its
    // relevant APFS volumes (see isRelevantAPFSVolume). Only the partition
    // listing's failures are thrown; the APFS pass only adds what it can read.
    std::map<std::string, std::string> mountPoints(const std::string& disk) const;
    // Every mounted partition and APFS volume of the disk's listing, as
    // (volume name, mount point) in listing order: several may share a name.
    // Empty for a listing of another shape.
    std::vector<std::pair<std::string, std::string>> mountedVolumes(const std::string& disk) const;
    // Where the volume ("disk4s2") is mounted now, as its description tells;
    // none when it is not mounted. A description that is not a dictionary
    // throws PropertyListError: whether it is mounted cannot be told.
    std::optional<std::string> volumeMountPoint(const std::string& volume) const;

private:
    std::optional<std::vector<PropertyList>> partitionListing(const std::string& disk) const;
    // The containers of "apfs list" stored on the disk; empty for another shape.
    std::vector<PropertyList> containersOn(const std::string& disk) const;

    DiskTools diskTools_;
};

// The APFS volumes the updater cares about: those without a role (LIVE, the
// data volume), the data and system volumes of an APFS system, and "SONOMA"
// whatever its role. Preboot, recovery and VM volumes are left out.
bool isRelevantAPFSVolume(std::string_view role, std::string_view name);

} // namespace quarn::updater
