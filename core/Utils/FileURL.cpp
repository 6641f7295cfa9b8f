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

int hexValue(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    return -1;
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

std::optional<std::filesystem::path> pathFromFileURLString(std::string_view text)
{
    if (!text.starts_with(fileScheme))
        return std::nullopt;
    text.remove_prefix(fileScheme.size());
    std::string decoded;
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] != '%') {
            decoded += text[index];
            continue;
        }
        if (index + 2 >= text.size())
            return std::nullopt;
        const int high = hexValue(text[index + 1]);
        const int low = hexValue(text[index + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        decoded += static_cast<char>(high * 16 + low);
        index += 2;
    }
    return std::filesystem::path(decoded);
}

} // namespace quarn
