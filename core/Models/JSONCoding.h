#pragma once

#include "core/Models/Date.h"

#include <nlohmann/json.hpp>

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

// The one way the library's JSON records read and write their members: a
// required member must be present, not null and of its type; an optional one may
// be missing or null but not of another type; an absent optional is left out
// when writing. Every failure is a nlohmann::json::exception naming the member.
namespace quarn::json_coding {

using nlohmann::json;

// Dates are seconds since 1 January 2001 00:00:00 UTC, as a JSON number; they
// read back to the microsecond. The distant past is written as the moment it
// stands for, and numbers beyond a Date's range read as the earliest or latest Date.
double secondsSinceReferenceDate(Date date);
Date dateFromSecondsSinceReferenceDate(double seconds);

// A file URL is written as "file://" + the percent-encoded path; reading takes
// that or a plain path.
std::string fileURLText(const std::filesystem::path& path);
std::filesystem::path pathFromFileURLText(std::string_view text);

// The member's value as `Value`. Unlike nlohmann's own conversions, numbers are
// never made from Booleans, integers never from fractions or out-of-range
// values, and dates are read from numbers only.
template <typename Value>
Value decodedValue(const json& value, std::string_view key);

// Throws out_of_range when `object` lacks the member, type_error when it is not
// an object or the member is null or of another type.
template <typename Value>
Value required(const json& object, std::string_view key)
{
    if (!object.is_object())
        throw json::type_error::create(302, "expected an object holding \"" + std::string(key) + "\", but found " +
                                                std::string(object.type_name()),
                                       &object);
    return decodedValue<Value>(object.at(key), key);
}

// Absent when the member is missing or null.
template <typename Value>
std::optional<Value> optional(const json& object, std::string_view key)
{
    if (!object.is_object())
        return required<Value>(object, key); // throws the type error
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    return decodedValue<Value>(*found, key);
}

void put(json& object, std::string_view key, Date date);

template <typename Value>
void put(json& object, std::string_view key, const Value& value)
{
    object[std::string(key)] = value;
}

template <typename Value>
void putOptional(json& object, std::string_view key, const std::optional<Value>& value)
{
    if (value)
        put(object, key, *value);
}

// ---------------------------------------------------------------------------

// "\"<key>\" must be <expected>, but is <type>".
[[noreturn]] void throwTypeMismatch(const json& value, std::string_view key, std::string_view expected);
// The member's own decoding error with the member's name in front.
[[noreturn]] void throwNamingMember(const json::type_error& error, const json& value, std::string_view key);

template <typename Value>
Value decodedValue(const json& value, std::string_view key)
{
    if constexpr (std::same_as<Value, Date>) {
        if (!value.is_number())
            throwTypeMismatch(value, key, "a date (a number of seconds)");
        return dateFromSecondsSinceReferenceDate(value.get<double>());
    } else if constexpr (std::same_as<Value, std::int64_t>) {
        const bool fits = value.is_number_integer() &&
                          (!value.is_number_unsigned() ||
                           value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
        if (!fits)
            throwTypeMismatch(value, key, "a signed 64-bit integer");
        return value.get<std::int64_t>();
    } else if constexpr (std::same_as<Value, std::uint64_t>) {
        const bool fits = value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0);
        if (!fits)
            throwTypeMismatch(value, key, "an unsigned 64-bit integer");
        return value.get<std::uint64_t>();
    } else {
        // nlohmann would also make a map of an array of pairs.
        if constexpr (requires { typename Value::mapped_type; }) {
            if (!value.is_object())
                throwTypeMismatch(value, key, "an object");
        }
        try {
            return value.get<Value>();
        } catch (const json::type_error& error) {
            throwNamingMember(error, value, key);
        }
    }
}

} // namespace quarn::json_coding
