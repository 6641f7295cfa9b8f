#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quarn {

// The text under `key` of the top-level dictionary of an XML or binary property
// list file; none when the file, the key or a text there is missing.
std::optional<std::string> plistStringValue(const std::filesystem::path& file, const char* key);

} // namespace quarn
