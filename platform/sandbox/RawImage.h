#pragma once

#include "platform/sandbox/FileArchive.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quarn::platform {

// The simulated Mac's raw disk format. A disk's bytes start with a header that
// describes its partitions, APFS containers and volumes, followed by the
// volumes' file content:
//
//   offset 0   16 bytes   magic "QUARNSIM-RAW-01\n"
//   offset 16  u64 LE     length of the layout text
//   offset 24  u64 LE     bytes reserved for the layout text
//   offset 32             layout as JSON (DiskLayout), zero padded to the reserve
//   then                  file content the layout's ArchiveEntry offsets point to
//
// Writing such an image onto a disk's file gives the disk that layout; a disk
// without the magic is blank.

struct VolumeLayout {
    std::string uuid;
    std::string name;
    std::string fileSystem; // "apfs", "hfs", "msdos"
    std::vector<std::string> roles;
    std::vector<ArchiveEntry> files;
};

struct ContainerLayout {
    std::string uuid;
    std::vector<VolumeLayout> volumes;
};

struct PartitionLayout {
    std::string uuid;
    std::string type; // "EFI", "Apple_HFS", "Apple_APFS", "Microsoft Basic Data"
    std::uint64_t size = 0;
    std::optional<VolumeLayout> volume;
    std::optional<ContainerLayout> container;
};

struct DiskLayout {
    std::string imageId; // new for every image made, so a rewritten disk is noticed
    std::string scheme = "GUID_partition_scheme";
    std::string created; // ISO 8601
    std::vector<PartitionLayout> partitions;

    std::uint64_t partitionsSize() const;
};

void to_json(nlohmann::json& json, const VolumeLayout& volume);
void from_json(const nlohmann::json& json, VolumeLayout& volume);
void to_json(nlohmann::json& json, const ContainerLayout& container);
void from_json(const nlohmann::json& json, ContainerLayout& container);
void to_json(nlohmann::json& json, const PartitionLayout& partition);
void from_json(const nlohmann::json& json, PartitionLayout& partition);
void to_json(nlohmann::json& json, const DiskLayout& layout);
void from_json(const nlohmann::json& json, DiskLayout& layout);

// What a raw image is made from: partitions whose volumes take their content
// from folders.
struct VolumeSource {
    std::string name;
    std::string fileSystem;
    std::vector<std::string> roles;
    std::filesystem::path contentFolder; // may be empty: no files
};

struct PartitionSource {
    std::string type;
    std::uint64_t size = 0;
    std::optional<VolumeSource> volume;
    std::vector<VolumeSource> containerVolumes; // for "Apple_APFS"
};

namespace RawImage {

// Writes a raw image of the partitions to file; padding zero-fills the file up
// to that many bytes (the image never becomes smaller than its content).
DiskLayout write(const std::filesystem::path& file, const std::vector<PartitionSource>& partitions,
                 std::uint64_t padTo = 0);

// The layout at the start of a disk or image file; empty when the file is blank,
// missing or not in this format.
std::optional<DiskLayout> readLayout(const std::filesystem::path& file);

// Replaces the layout in place (partition sizes after a resize); throws when it
// no longer fits the reserve.
void rewriteLayout(const std::filesystem::path& file, const DiskLayout& layout);

} // namespace RawImage

// A new random UUID in its upper-case text form.
std::string makeUuid();

} // namespace quarn::platform
