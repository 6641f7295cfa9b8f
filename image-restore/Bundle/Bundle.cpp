#include "image-restore/Bundle/Bundle.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <plist/plist.h>

namespace halvex {

namespace {

std::map<std::string, std::string, std::less<>> readInfoStrings(const std::filesystem::path& infoPath)
{
    std::map<std::string, std::string, std::less<>> strings;
    std::ifstream file(infoPath, std::ios::binary);
    const std::string data{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (data.empty())
        return strings;

    plist_t root = nullptr;
    plist_from_memory(data.data(), static_cast<uint32_t>(data.size()), &root);
    const std::unique_ptr<void, decltype(&plist_free)> owner(root, &plist_free);
    if (root == nullptr || plist_get_node_type(root) != PLIST_DICT)
        return strings;

    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(root, &iterator);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(root, iterator, &key, &value);
        if (key == nullptr)
            break;
        if (plist_get_node_type(value) == PLIST_STRING) {
            char* text = nullptr;
            plist_get_string_val(value, &text);
            strings.emplace(key, text);
            std::free(text);
        }
        std::free(key);
    }
    std::free(iterator);
    return strings;
}

} // namespace

Bundle Bundle::main()
{
    // <bundle>/Contents/MacOS/<executable>
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe");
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
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    return path;
}

} // namespace halvex
