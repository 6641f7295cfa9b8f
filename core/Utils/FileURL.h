#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quarn {

// The path with every byte outside the URL path characters percent-encoded
// ("/Volumes/QUARN Tessel Data" gives "/Volumes/QUARN%20Tessel%20Data").
std::string percentEncodedPath(const std::filesystem::path& path);

// "file://" + the percent-encoded path: how a file URL is written as text.
std::string fileURLString(const std::filesystem::path& path);

} // namespace quarn
