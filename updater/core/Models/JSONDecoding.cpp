/*
 * Fetches typed members from parsed JSON and throws a DecodingError at the first check that fails.
 * Required reads go through requireValue, which settles presence and null, and then test the type
 * themselves. The optional read takes absent and null alike as no value but still refuses another
 * type. Callers pass the path of the enclosing object, and the key is appended once the error
 * concerns the member's own value.
 */
#include "updater/core/Models/JSONDecoding.h"

namespace quarn::updater::json_decoding {
namespace {

using Kind = DecodingError::Kind;
using nlohmann::json;

std::string found(const json& value)
{
    switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::object: return "a dictionary";
    case json::value_t::array: return "an array";
    case json::value_t::string: return "a string";
    case json::value_t::boolean: return "a bool";
    // The library keeps signed, unsigned and floating-point numbers as separate types; they all
    // end here.
    default: return "a number";
    }
}

// Takes the path by value, so the caller's path stays unchanged for the next member.
CodingPath appended(CodingPath path, const std::string& key)
{
    path.push_back(key);
    return path;
}

[[noreturn]] void throwTypeMismatch(const std::string& expected, const json& value, const CodingPath& path)
{
    throw DecodingError(Kind::typeMismatch, path,
        "Expected to decode " + expected + " but found " + found(value) + " instead.");
}

// The member under `key`, which must be present and not null.
const json& requireValue(const json& object, const std::string& key, const std::string& expected, const CodingPath& path)
{
    // An absent key is reported at the enclosing object, a null at the member: "items", "Index 0"
    // against "items", "Index 0", "status". Null is tested here so that it doesn't surface later
    // as a type mismatch.
    const auto member = object.find(key);
    if (member == object.end())
        throw DecodingError(Kind::keyNotFound, path, "No value associated with key '" + key + "'.");
    if (member->is_null())
        throw DecodingError(Kind::valueNotFound, appended(path, key), "Expected " + expected + " value but found null instead.");
    return *member;
}

} // namespace

// Call this before reading members: a lookup in a value that is no object finds nothing and would
// be reported as a missing key.
void requireObject(const json& value, const CodingPath& path)
{
    if (!value.is_object())
        throwTypeMismatch("Dictionary<String, Any>", value, path);
}

std::string requireString(const json& object, const std::string& key, const CodingPath& path)
{
    const json& value = requireValue(object, key, "String", path);
    if (!value.is_string())
        throwTypeMismatch("String", value, appended(path, key));
    return value.get<std::string>();
}

std::optional<std::string> optionalString(const json& object, const std::string& key, const CodingPath& path)
{
    const auto member = object.find(key);
    if (member == object.end() || member->is_null())
        return std::nullopt;
    if (!member->is_string())
        throwTypeMismatch("String", *member, appended(path, key));
    return member->get<std::string>();
}

bool requireBool(const json& object, const std::string& key, const CodingPath& path)
{
    const json& value = requireValue(object, key, "Bool", path);
    // Nothing is converted: 0, 1 and "true" are refused.
    if (!value.is_boolean())
        throwTypeMismatch("Bool", value, appended(path, key));
    return value.get<bool>();
}

const json& requireArray(const json& object, const std::string& key, const CodingPath& path)
{
    const json& value = requireValue(object, key, "Array", path);
    if (!value.is_array())
        throwTypeMismatch("Array<Any>", value, appended(path, key));
    // Refers into `object`, which has to stay alive while the array is read.
    return value;
}

} // namespace quarn::updater::json_decoding
