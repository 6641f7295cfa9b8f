#pragma once

#include <filesystem>
#include <string>

namespace quarn::testing {

// The whole file; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);
// Creates or replaces the file, and its missing parent folders.
void writeFile(const std::filesystem::path& path, const std::string& content);

} // namespace quarn::testing
