/*
 * Reads one string from a property list with libplist: the file is loaded whole, parsed, checked
 * for a dictionary root, and the string under the key copied out. Each failed step gives no value.
 */
#include "core/Utils/PlistFile.h"

#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>

namespace quarn {
namespace {

struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPointer = std::unique_ptr<void, PlistDeleter>;

} // namespace

std::optional<std::string> plistStringValue(const std::filesystem::path& file, const char* key)
{
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        return std::nullopt;
    const std::string bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    // The parser takes a 32-bit length, so a larger file is refused rather than cut short by the
    // cast below.
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;

    plist_t parsed = nullptr;
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &parsed);
    const PlistPointer root(parsed);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT)
        return std::nullopt;
    // The item still belongs to root, so it is not freed here.
    plist_t value = plist_dict_get_item(root.get(), key);
    if (!value || plist_get_node_type(value) != PLIST_STRING)
        return std::nullopt;
    char* text = nullptr;
    plist_get_string_val(value, &text);
    if (!text)
        return std::nullopt;
    // libplist allocates the text for the caller, so it is copied and then freed.
    std::string result(text);
    std::free(text);
    return result;
}

} // namespace quarn
