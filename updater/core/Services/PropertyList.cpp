/*
 * Turns the bytes of a property list into a JSON value and answers typed questions about it. The
 * typed accessors all look their key up through item, so a value that is no dictionary, a missing
 * key and a value of another type end alike in nullopt.
 */
#include "updater/core/Services/PropertyList.h"

#include "platform/plist/PropertyListValue.h"

namespace quarn::updater {

PropertyList PropertyList::read(std::string_view bytes)
{
    auto value = plist::fromPlist(bytes);
    if (!value)
        throw PropertyListError();
    return PropertyList(std::move(*value));
}

// Parentheses matter here: nlohmann::json can take braces around a single value as a one-element
// array.
PropertyList::PropertyList(nlohmann::json value)
    : value_(std::move(value))
{
}

// The pointer leads into value_, so it is good only while this object lives unchanged.
const nlohmann::json* PropertyList::item(std::string_view key) const
{
    if (!value_.is_object())
        return nullptr;
    const auto found = value_.find(std::string(key));
    return found == value_.end() ? nullptr : &*found;
}

bool PropertyList::contains(std::string_view key) const { return item(key) != nullptr; }

std::optional<std::string> PropertyList::string(std::string_view key) const
{
    const nlohmann::json* value = item(key);
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

// A number held as signed, such as -1, reads as absent instead of wrapping into a huge value.
std::optional<std::uint64_t> PropertyList::unsignedInteger(std::string_view key) const
{
    const nlohmann::json* value = item(key);
    if (!value || !value->is_number_unsigned())
        return std::nullopt;
    return value->get<std::uint64_t>();
}

std::optional<bool> PropertyList::boolean(std::string_view key) const
{
    const nlohmann::json* value = item(key);
    if (!value || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

std::optional<std::vector<PropertyList>> PropertyList::dictionaries(std::string_view key) const
{
    const nlohmann::json* value = item(key);
    if (!value || !value->is_array())
        return std::nullopt;
    // An empty array gives an empty vector, not nullopt; the elements are copied, so the result
    // outlives this object.
    std::vector<PropertyList> result;
    for (const auto& element : *value) {
        if (!element.is_object())
            return std::nullopt;
        result.emplace_back(element);
    }
    return result;
}

std::optional<std::vector<std::string>> PropertyList::strings(std::string_view key) const
{
    const nlohmann::json* value = item(key);
    if (!value || !value->is_array())
        return std::nullopt;
    std::vector<std::string> result;
    for (const auto& element : *value) {
        if (!element.is_string())
            return std::nullopt;
        result.push_back(element.get<std::string>());
    }
    return result;
}

} // namespace quarn::updater
