#pragma once

#include "updater/core/Errors/DecodingError.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

// Reading typed members out of parsed JSON, failing with DecodingError the way a
// strict record decoder does: a missing required member is `keyNotFound`, a null
// one `valueNotFound`, a value of another JSON type `typeMismatch`.
namespace quarn::updater::json_decoding {

using CodingPath = std::vector<std::string>;

void requireObject(const nlohmann::json& value, const CodingPath& path);
std::string requireString(const nlohmann::json& object, const std::string& key, const CodingPath& path);
std::optional<std::string> optionalString(const nlohmann::json& object, const std::string& key, const CodingPath& path);
bool requireBool(const nlohmann::json& object, const std::string& key, const CodingPath& path);
const nlohmann::json& requireArray(const nlohmann::json& object, const std::string& key, const CodingPath& path);

} // namespace quarn::updater::json_decoding
