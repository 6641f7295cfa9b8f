/*
 * Writes paths as file URL text and splits names at their last dot, working on the path's text
 * alone without looking at the disk.
 */
#include "core/Utils/FileURL.h"

#include "core/Extensions/StringExtensions.h"

#include <cctype>

namespace quarn {
namespace {

constexpr std::string_view fileScheme = "file://";

} // namespace

std::string percentEncodedPath(const std::filesystem::path& path)
{
    // RFC 3986 unreserved characters, the sub-delimiters and ":", "@" and "/".
    return percentEncoded(path.native(), "-._~!$&'()*+,;=:@/");
}

std::string fileURLString(const std::filesystem::path& path)
{
    return std::string(fileScheme) + percentEncodedPath(path);
}

std::string pathExtension(const std::filesystem::path& path)
{
    const std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    // A leading dot counts, unlike in std::filesystem's extension(): ".profile" gives "profile",
    // while "report." gives an empty string.
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string lastPathComponentDeletingExtension(const std::filesystem::path& path)
{
    const std::string name = path.filename().string();
    // Without a dot rfind gives npos, and the whole name is kept.
    return name.substr(0, name.rfind('.'));
}

std::string lowercasedPathExtension(const std::filesystem::path& path)
{
    std::string extension = pathExtension(path);
    // std::tolower is undefined for negative values, which bytes above 127 can be as plain char.
    for (char& character : extension)
        character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
    return extension;
}

} // namespace quarn
