#include "core/Utils/FileURL.h"

#include <cctype>

namespace quarn {
namespace {

constexpr std::string_view fileScheme = "file://";

bool isPathCharacter(unsigned char byte)
{
    // RFC 3986 unreserved characters, the sub-delimiters and ":", "@" and "/".
    return std::isalnum(byte) || std::string_view("-._~!$&'()*+,;=:@/").find(static_cast<char>(byte)) !=
                                     std::string_view::npos;
}

} // namespace

std::string percentEncodedPath(const std::filesystem::path& path)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string encoded;
    for (const unsigned char byte : path.native()) {
        if (isPathCharacter(byte)) {
            encoded += static_cast<char>(byte);
        } else {
            encoded += '%';
            encoded += digits[byte >> 4];
            encoded += digits[byte & 0x0F];
        }
    }
    return encoded;
}

std::string fileURLString(const std::filesystem::path& path)
{
    return std::string(fileScheme) + percentEncodedPath(path);
}

std::string pathExtension(const std::filesystem::path& path)
{
    const std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string lastPathComponentDeletingExtension(const std::filesystem::path& path)
{
    const std::string name = path.filename().string();
    return name.substr(0, name.rfind('.'));
}

std::string lowercasedPathExtension(const std::filesystem::path& path)
{
    std::string extension = pathExtension(path);
    for (char& character : extension)
        character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
    return extension;
}

} // namespace quarn
