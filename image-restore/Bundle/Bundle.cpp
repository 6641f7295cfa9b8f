/*
 * Answers questions about an application bundle from its root folder: text values of its property
 * list and paths of its resource files. The list is read once, at construction, into a map, while
 * resource lookups go to the disk each time. A missing or unreadable list leaves the map empty
 * instead of failing.
 */
#include "image-restore/Bundle/Bundle.h"

#include "platform/plist/PropertyListValue.h"

#include <fstream>
#include <iterator>
#include <memory>

namespace halvex {

namespace {

std::map<std::string, std::string, std::less<>> readInfoStrings(const std::filesystem::path& infoPath)
{
    std::map<std::string, std::string, std::less<>> strings;
    std::ifstream file(infoPath, std::ios::binary);
    const std::string data{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (data.empty())
        return strings;

    const auto root = quarn::plist::PropertyListValue::parse(data);
    if (!root)
        return strings;
    root->forEachEntry([&](const std::string& key, const quarn::plist::PropertyListValue& value) {
        // Entries that are not text are skipped, so infoValue() reports them as absent.
        if (const auto text = value.asString())
            strings.emplace(key, *text);
    });
    return strings;
}

} // namespace

Bundle Bundle::main()
{
    // <bundle>/Contents/MacOS/<executable>
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe");
    // From /A.app/Contents/MacOS/tool the three steps strip tool, MacOS and Contents, leaving
    // /A.app.
    return Bundle(executable.parent_path().parent_path().parent_path());
}

Bundle::Bundle(std::filesystem::path bundlePath)
    : bundlePath_(std::move(bundlePath)), info_(readInfoStrings(bundlePath_ / "Contents" / "Info.plist"))
{
}

std::optional<std::string> Bundle::infoValue(std::string_view key) const
{
    const auto found = info_.find(key);
    if (found == info_.end())
        return std::nullopt;
    return found->second;
}

std::optional<std::filesystem::path> Bundle::pathForResource(std::string_view name, std::string_view type,
                                                             std::string_view directory) const
{
    std::string fileName(name);
    if (!type.empty())
        fileName += "." + std::string(type);
    std::filesystem::path path = resourcePath();
    if (!directory.empty())
        path /= directory;
    path /= fileName;
    // With an error code, a failed file check counts as a missing file instead of throwing.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    return path;
}

} // namespace halvex
