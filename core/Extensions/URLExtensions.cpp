/*
 * Cuts the path out of a URL by searching its text, and moves file system paths by counting their
 * components, without touching the disk.
 */
#include "core/Extensions/URLExtensions.h"

#include "core/Extensions/StringExtensions.h"

#include <algorithm>

namespace quarn {

namespace {

// The path part of a URL: after "scheme://authority", before any query or fragment.
std::string_view encodedPath(std::string_view url)
{
    // Text without "://" is taken as a path already and loses only its query or fragment.
    const auto schemeEnd = url.find("://");
    if (schemeEnd != std::string_view::npos) {
        url.remove_prefix(schemeEnd + 3);
        const auto pathStart = url.find('/');
        url.remove_prefix(pathStart == std::string_view::npos ? url.size() : pathStart);
    }
    return url.substr(0, url.find_first_of("?#"));
}

} // namespace

std::string sanitizedPath(std::string_view url)
{
    const std::string_view path = encodedPath(url);
    if (path == "./")
        return {};
    return decodedURLPath(path);
}

std::string tableName(const std::filesystem::path& path)
{
    return path.filename().stem().string();
}

std::filesystem::path relativePath(const std::filesystem::path& path, const std::filesystem::path& newBase,
                                   const std::filesystem::path& oldRoot)
{
    // A trailing slash adds an empty last part, which must not count: "/a/b/" gives 3, so
    // "/a/b/c/d" moved to "/n" becomes "/n/c/d".
    const auto dropped = std::count_if(oldRoot.begin(), oldRoot.end(),
                                       [](const std::filesystem::path& part) { return !part.empty(); });
    std::filesystem::path result = newBase;
    auto component = path.begin();
    // A path with no more components than the old root ends the loop early or exactly, and the
    // result is the new base alone.
    for (auto index = 0; index < dropped && component != path.end(); ++index)
        ++component;
    for (; component != path.end(); ++component)
        result /= *component;
    return result;
}

} // namespace quarn
