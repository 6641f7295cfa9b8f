#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarn {

// Typed reading of a loosely typed dictionary (a decoded JSON object or property
// list). A missing key, or a value of another type, gives the stated fallback;
// a `dictionary` that is not an object has no keys.

// The text, or "".
std::string stringValue(const nlohmann::json& dictionary, std::string_view key);
// The Boolean, or false (the text "true" too).
bool boolValue(const nlohmann::json& dictionary, std::string_view key);
// The integer, or a text of an optional sign and decimal digits that fits 64 bits.
std::optional<std::int64_t> intValue(const nlohmann::json& dictionary, std::string_view key);
std::optional<std::int64_t> int64Value(const nlohmann::json& dictionary, std::string_view key);
// The nested object, or none.
std::optional<nlohmann::json> dictionaryValue(const nlohmann::json& dictionary, std::string_view key);
// The nested list, or none.
std::optional<nlohmann::json> arrayValue(const nlohmann::json& dictionary, std::string_view key);

} // namespace quarn
