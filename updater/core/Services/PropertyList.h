#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::updater {

// The reader's failure: the bytes are neither an XML nor a binary property list.
class PropertyListError : public std::runtime_error {
public:
    PropertyListError()
        : std::runtime_error("The data couldn’t be read because it isn’t in the correct format.")
    {
    }
};

// A property list as the disk tools print it, read from XML or binary form.
// The typed accessors answer a value only when it has the asked type, so a
// value of another type reads as absent.
class PropertyList {
public:
    // Throws PropertyListError when the bytes are not a property list.
    static PropertyList read(std::string_view bytes);

    explicit PropertyList(nlohmann::json value);

    bool isDictionary() const { return value_.is_object(); }
    // A dictionary without entries; false for every other value.
    bool isEmptyDictionary() const { return value_.is_object() && value_.empty(); }
    // Whether the dictionary has the key, whatever its value.
    bool contains(std::string_view key) const;

    std::optional<std::string> string(std::string_view key) const;
    std::optional<std::uint64_t> unsignedInteger(std::string_view key) const;
    std::optional<bool> boolean(std::string_view key) const;
    // An array whose every element is a dictionary; absent when any element is not.
    std::optional<std::vector<PropertyList>> dictionaries(std::string_view key) const;
    // An array whose every element is a string; absent when any element is not.
    std::optional<std::vector<std::string>> strings(std::string_view key) const;

    // The string, or the empty text when it is absent.
    std::string stringOrEmpty(std::string_view key) const { return string(key).value_or(std::string()); }

private:
    const nlohmann::json* item(std::string_view key) const;

    nlohmann::json value_;
};

} // namespace quarn::updater
