#pragma once

#include <sys/types.h>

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

// Everything under `folder`, by relative path: a regular file's size and a hash
// of its bytes, and for anything else (a folder, a link, a FIFO) only its kind,
// so a FIFO is never read. Two equal results mean nothing was created, changed
// or removed.
std::map<std::string, std::string> folderContents(const std::filesystem::path& folder);

} // namespace quarn::testing
