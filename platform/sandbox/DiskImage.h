#pragma once

#include "platform/sandbox/FileArchive.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace quarn::platform {

// The simulated Mac's disk image (DMG) format: one volume's files behind an
// index, closed by a SHA-256 of everything before it, so a damaged image is
// detected:
//
//   offset 0   16 bytes   magic "QUARNSIM-DMG-01\n"
//   offset 16  u64 LE     length of the index text
//   offset 24             index as JSON (DiskImageIndex)
//   then                  file content the index's ArchiveEntry offsets point to
//   last 32 bytes         SHA-256 of all bytes before them
struct DiskImageIndex {
    std::string volumeName;
    std::string format = "UDZO"; // "UDZO" read-only, "SPARSE" writable
    std::uint64_t capacity = 0;  // bytes the volume offers
    std::vector<ArchiveEntry> files;

    bool writable() const { return format == "SPARSE"; }
};

void to_json(nlohmann::json& json, const DiskImageIndex& index);
void from_json(const nlohmann::json& json, DiskImageIndex& index);

namespace DiskImage {

// Writes an image of sourceFolder's content (none when empty) to file.
void create(const std::filesystem::path& file, const DiskImageIndex& description,
            const std::filesystem::path& sourceFolder);

// True when the file is a disk image whose checksum matches its content.
bool verify(const std::filesystem::path& file);

// The index of a disk image; throws std::runtime_error when the file is not one.
DiskImageIndex readIndex(const std::filesystem::path& file);

} // namespace DiskImage
} // namespace quarn::platform
