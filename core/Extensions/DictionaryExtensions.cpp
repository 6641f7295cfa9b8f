/*
 * Reads typed values out of a JSON object without throwing on a mismatch. The getters look the key
 * up through valueFor, check the stored type and only then convert, because the library's own
 * conversion throws on a wrong type.
 */
#include "core/Extensions/DictionaryExtensions.h"
#include "core/Extensions/StringExtensions.h"

#include <limits>

namespace quarn {

namespace {

// The pointer leads into `dictionary` itself, so it is good only while that object lives and is
// not changed. Null stands for both a missing key and a non-object.
const nlohmann::json* valueFor(const nlohmann::json& dictionary, std::string_view key)
{
    if (!dictionary.is_object())
        return nullptr;
    const auto found = dictionary.find(key);
    return found == dictionary.end() ? nullptr : &*found;
}

} // namespace

std::string stringValue(const nlohmann::json& dictionary, std::string_view key)
{
    const auto* value = valueFor(dictionary, key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

bool boolValue(const nlohmann::json& dictionary, std::string_view key)
{
    const auto* value = valueFor(dictionary, key);
    return value && value->is_boolean() && value->get<bool>();
}

std::optional<std::int64_t> intValue(const nlohmann::json& dictionary, std::string_view key)
{
    const auto* value = valueFor(dictionary, key);
    if (!value)
        return std::nullopt;
    // The library counts unsigned numbers as integers too, so they are excluded here and get the
    // range check below.
    if (value->is_number_integer() && !value->is_number_unsigned())
        return value->get<std::int64_t>();
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        // 9223372036854775807 still fits; one more would turn negative in the cast, so it gives
        // none.
        if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(number);
        return std::nullopt;
    }
    // "42" and "+42" both give 42, while "42 " gives none. A floating-point value such as 3.0
    // matches no branch and gives none.
    if (value->is_string())
        return parseDecimalInteger(value->get_ref<const std::string&>());
    return std::nullopt;
}

// A JSON value holds one integer kind, so the 64-bit getter reads as the plain one.
std::optional<std::int64_t> int64Value(const nlohmann::json& dictionary, std::string_view key)
{
    return intValue(dictionary, key);
}

std::optional<nlohmann::json> dictionaryValue(const nlohmann::json& dictionary, std::string_view key)
{
    const auto* value = valueFor(dictionary, key);
    if (!value || !value->is_object())
        return std::nullopt;
    // Returns a copy, which outlives the dictionary.
    return *value;
}

std::optional<nlohmann::json> arrayValue(const nlohmann::json& dictionary, std::string_view key)
{
    const auto* value = valueFor(dictionary, key);
    if (!value || !value->is_array())
        return std::nullopt;
    return *value;
}

} // namespace quarn
