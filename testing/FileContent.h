#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quarn::testing {

// The file's bytes; empty when it cannot be read.
std::string contentOf(const std::filesystem::path& file);

// Writes the bytes as the file's whole content, creating its missing folders; returns the file.
std::filesystem::path putFile(const std::filesystem::path& file, std::string_view content);

} // namespace quarn::testing
