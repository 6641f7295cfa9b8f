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

} // namespace quarn
