#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quarn {

// The path of a URL ("file:///tmp/a%20b") with its escapes decoded ("/tmp/a b"),
// the still-encoded path when they do not decode, and "" for the path "./".
std::string sanitizedPath(std::string_view url);

// The last path component without its extension: "archive.tar" for "/x/archive.tar.gz".
std::string tableName(const std::filesystem::path& path);

// `path` moved from below `oldRoot` to below `newBase`: as many leading components
// as `oldRoot` has ("/" counting as one) are dropped, by count and not compared.
std::filesystem::path relativePath(const std::filesystem::path& path, const std::filesystem::path& newBase,
                                   const std::filesystem::path& oldRoot);

} // namespace quarn
