#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace quarn::testing {

// The file's bytes; empty when it cannot be read.
std::string contentOf(const std::filesystem::path& file);

// Writes the bytes as the file's whole content, creating its missing folders; returns the file.
std::filesystem::path putFile(const std::filesystem::path& file, std::string_view content);

// The permission bits of what the path names (07777 of its mode); 0 when it is missing.
mode_t modeOf(const std::filesystem::path& path);

// The bytes that a regular file takes on the disk (its blocks, not its size),
// or for a folder those of every regular file below it; links are not followed.
std::uintmax_t bytesOnDisk(const std::filesystem::path& path);

// Whether the two files have the same size and bytes. Only the ranges where
// either holds data are read, so two sparse files of terabytes cost the data
// they hold to compare.
bool sameBytes(const std::filesystem::path& first, const std::filesystem::path& second);

// Everything under `folder`, by relative path: a regular file's size and a hash
// of its bytes, and for anything else (a folder, a link, a FIFO) only its kind,
// so a FIFO is never read. Two equal results mean nothing was created, changed
// or removed.
std::map<std::string, std::string> folderContents(const std::filesystem::path& folder);

} // namespace quarn::testing
