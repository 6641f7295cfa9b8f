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

// The text after the last "." of the last path component, empty when there is none.
std::string pathExtension(const std::filesystem::path& path);

// The last path component without its last extension ("report.final.tsv" gives "report.final").
std::string lastPathComponentDeletingExtension(const std::filesystem::path& path);

// The path's extension with ASCII letters lower-cased ("TSV" gives "tsv").
std::string lowercasedPathExtension(const std::filesystem::path& path);

} // namespace quarn
