#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace quarn::platform {

// Property lists the way the stand-in tools print them: JSON objects become
// dictionaries, arrays arrays, unsigned numbers integers, booleans and strings
// themselves.
std::string toXmlPlist(const nlohmann::json& value);

// Reads an XML or binary property list; empty when the text is not one.
std::optional<nlohmann::json> fromPlist(const std::string& text);

} // namespace quarn::platform
