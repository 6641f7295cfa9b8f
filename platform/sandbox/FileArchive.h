#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quarn::platform {

// One file or folder stored in an image file: its path relative to the volume
// and, for a file, where its bytes lie in the image.
struct ArchiveEntry {
    std::string path;
    bool directory = false;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

void to_json(nlohmann::json& json, const ArchiveEntry& entry);
void from_json(const nlohmann::json& json, ArchiveEntry& entry);

// The shared content store of the raw-image and disk-image formats: files are
// appended to an image one after the other, and an index of ArchiveEntry
// records where each one lies. Copies stream through a fixed buffer.
namespace FileArchive {

// Appends everything below folder to out, at out's end; entries are sorted by path.
std::vector<ArchiveEntry> append(std::ofstream& out, const std::filesystem::path& folder);

// Recreates the entries below destination from the bytes of image. Refuses
// entries whose path would leave destination (absolute or with "..").
void extract(const std::filesystem::path& image, const std::vector<ArchiveEntry>& entries,
             const std::filesystem::path& destination);

// Sum of the entries' file sizes.
std::uint64_t contentSize(const std::vector<ArchiveEntry>& entries);

// Copies count bytes from in to out through a fixed buffer; throws when in ends early.
void copyBytes(std::istream& in, std::ostream& out, std::uint64_t count);

} // namespace FileArchive
} // namespace quarn::platform
