/*
 * Converts between C++ values, stored database values and loosely typed input rows. Each decoder
 * tests the alternatives it accepts and otherwise ends in one shared throwing helper, so NULL or a
 * wrong type raises SQLiteValueConversionError. On the way in, insertArgument and
 * conditionArgument pass bindable values through and turn lists and maps into text, by way of
 * jsonValue or RowValue::description.
 */
#include "core/Services/DatabaseService/SQLiteValue.h"

#include "core/Extensions/DateExtensions.h"
#include "core/Utils/FileURL.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quarn {

SQLiteValue toSQLiteValue(Date date)
{
    // The Date decoder tries this same format and time zone first, so the two must change
    // together.
    return formatted(date, DateFormat::dateTimeWithMilliseconds, TimeZone::utc());
}

SQLiteValue toSQLiteValue(const UUID& uuid) { return Blob(uuid.bytes().begin(), uuid.bytes().end()); }

SQLiteValue toSQLiteValue(const std::filesystem::path& fileURL) { return fileURLString(fileURL); }

std::string debugDescription(const SQLiteValue& value)
{
    struct Describe {
        std::string operator()(std::monostate) const { return "NULL"; }
        std::string operator()(std::int64_t number) const { return std::to_string(number); }
        std::string operator()(double number) const { return fromAnyDatabaseValue(number); }
        std::string operator()(const std::string& text) const { return nlohmann::json(text).dump(); }
        std::string operator()(const Blob& bytes) const { return std::to_string(bytes.size()) + " bytes"; }
    };
    return std::visit(Describe{}, value);
}

SQLiteValue DatabaseRow::at(std::string_view column) const
{
    const auto position = cells_.position(column);
    if (!position)
        throw std::out_of_range("no column \"" + std::string(column) + "\" in the row");
    return cells_.value(*position);
}

bool operator==(const DatabaseRow& a, const DatabaseRow& b)
{
    // The four-iterator form makes rows of different lengths unequal. Two NULLs are equal here,
    // unlike in SQL, while the integer 1 and the double 1.0 differ because they are different
    // alternatives.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const auto& x, const auto& y) { return x.first == y.first && x.second == y.second; });
}

// The header declares this noreturn, which lets a decoder end with the call and have no return
// value after it.
void throwSQLiteValueConversionError(const SQLiteValue& value, std::string_view typeName)
{
    throw SQLiteValueConversionError("could not convert database value " + debugDescription(value) + " to " +
                                     std::string(typeName));
}

std::string SQLiteValueDecoder<std::string>::decode(const SQLiteValue& value)
{
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    throwSQLiteValueConversionError(value, "a text");
}

std::int64_t SQLiteValueDecoder<std::int64_t>::decode(const SQLiteValue& value)
{
    if (const auto* integer = std::get_if<std::int64_t>(&value))
        return *integer;
    // 3.0 becomes 3, while 3.5 throws. The upper bound is exclusive because 2^63 is one past the
    // largest 64-bit integer; -2^63 is itself representable. NaN fails the first comparison and
    // infinities fail the range, so the cast is never undefined.
    if (const auto* real = std::get_if<double>(&value)) {
        // Only a double that is a whole number within range has an integer form.
        if (std::trunc(*real) == *real && *real >= -0x1p63 && *real < 0x1p63)
            return static_cast<std::int64_t>(*real);
    }
    throwSQLiteValueConversionError(value, "an integer");
}

bool SQLiteValueDecoder<bool>::decode(const SQLiteValue& value)
{
    if (const auto* integer = std::get_if<std::int64_t>(&value))
        return *integer != 0;
    // Any nonzero number is true, 0.5 included; text such as "true" is not accepted and throws.
    if (const auto* real = std::get_if<double>(&value))
        return *real != 0;
    throwSQLiteValueConversionError(value, "a Boolean");
}

double SQLiteValueDecoder<double>::decode(const SQLiteValue& value)
{
    // Integers beyond 2^53 in magnitude may be rounded, since a double cannot hold all of them
    // exactly.
    if (const auto* integer = std::get_if<std::int64_t>(&value))
        return static_cast<double>(*integer);
    if (const auto* real = std::get_if<double>(&value))
        return *real;
    throwSQLiteValueConversionError(value, "a double");
}

Blob SQLiteValueDecoder<Blob>::decode(const SQLiteValue& value)
{
    if (const auto* bytes = std::get_if<Blob>(&value))
        return *bytes;
    // The text's bytes are taken as they stand, with no hex or Base64 decoding.
    if (const auto* text = std::get_if<std::string>(&value))
        return Blob(text->begin(), text->end());
    throwSQLiteValueConversionError(value, "a blob");
}

Date SQLiteValueDecoder<Date>::decode(const SQLiteValue& value)
{
    // Both formats are read as UTC; the one without milliseconds is tried when the first does not
    // parse.
    if (const auto* text = std::get_if<std::string>(&value)) {
        for (const auto format : {DateFormat::dateTimeWithMilliseconds, DateFormat::dateTimeWithSeconds})
            if (const auto date = toDate(*text, format, TimeZone::utc()))
                return *date;
    }
    throwSQLiteValueConversionError(value, "a date");
}

UUID SQLiteValueDecoder<UUID>::decode(const SQLiteValue& value)
{
    // The size test must come before the copy, which would overrun the 16-byte array with a longer
    // blob. A UUID stored as text is not accepted.
    if (const auto* bytes = std::get_if<Blob>(&value); bytes && bytes->size() == 16) {
        std::array<std::uint8_t, 16> array{};
        std::copy(bytes->begin(), bytes->end(), array.begin());
        return UUID::fromBytes(array);
    }
    throwSQLiteValueConversionError(value, "a UUID");
}

namespace {

// Inside brackets a text is quoted and NULL reads "nil", whereas RowValue::description gives a
// lone text bare and a lone NULL as "<null>".
std::string elementDescription(const RowValue& value)
{
    if (const auto* scalar = value.bindable()) {
        if (const auto* text = std::get_if<std::string>(scalar))
            return nlohmann::json(*text).dump();
        if (std::holds_alternative<std::monostate>(*scalar))
            return "nil";
    }
    return value.description();
}

// The compact JSON form of a list, or none when a value in it has no JSON form.
std::optional<nlohmann::json> jsonValue(const RowValue& value)
{
    if (const auto* list = value.list()) {
        auto array = nlohmann::json::array();
        // Elements convert recursively, and one without a JSON form, at any depth, makes the whole
        // list fail rather than leaving a gap.
        for (const auto& element : *list) {
            auto json = jsonValue(element);
            if (!json)
                return std::nullopt;
            array.push_back(std::move(*json));
        }
        return array;
    }
    if (const auto* map = value.map()) {
        auto object = nlohmann::json::object();
        for (const auto& [key, element] : *map) {
            auto json = jsonValue(element);
            if (!json)
                return std::nullopt;
            object[key] = std::move(*json);
        }
        return object;
    }
    struct ToJSON {
        std::optional<nlohmann::json> operator()(std::monostate) const { return nlohmann::json(nullptr); }
        std::optional<nlohmann::json> operator()(std::int64_t number) const { return nlohmann::json(number); }
        std::optional<nlohmann::json> operator()(double number) const
        {
            // JSON has no NaN or infinity, and the library would write them as null without
            // notice, so they are refused here.
            if (!std::isfinite(number))
                return std::nullopt;
            return nlohmann::json(number);
        }
        std::optional<nlohmann::json> operator()(const std::string& text) const
        {
            // The strict dump in insertArgument throws on invalid UTF-8; testing the text here
            // turns that case into "no JSON form".
            if (!isValidUtf8(text))
                return std::nullopt;
            return nlohmann::json(text);
        }
        std::optional<nlohmann::json> operator()(const Blob&) const { return std::nullopt; }
    };
    // Neither a list nor a map is left at this point, so bindable() cannot be null.
    return std::visit(ToJSON{}, *value.bindable());
}

} // namespace

std::string RowValue::description() const
{
    if (const auto* scalar = bindable())
        return std::holds_alternative<std::monostate>(*scalar) ? "<null>" : fromAnyDatabaseValue(*scalar);
    std::string text = "[";
    if (const auto* elements = list()) {
        for (std::size_t index = 0; index < elements->size(); ++index)
            text += (index ? ", " : "") + elementDescription((*elements)[index]);
    } else {
        // With scalars and lists handled, the value must be a map. The colon keeps an empty map,
        // "[:]", apart from an empty list, "[]".
        const auto& entries = *map();
        if (entries.empty())
            text += ":";
        bool first = true;
        for (const auto& [key, element] : entries) {
            text += (first ? "" : ", ") + nlohmann::json(key).dump() + ": " + elementDescription(element);
            first = false;
        }
    }
    return text + "]";
}

SQLiteValue insertArgument(const InputRow& row, std::string_view column)
{
    const auto entry = row.find(column);
    if (entry == row.end())
        return std::monostate{};
    const RowValue& value = entry->second;
    if (const auto* scalar = value.bindable())
        return *scalar;
    // A list of 1 and "a" is stored as [1,"a"], and a list holding a blob as NULL. A map with key
    // "k" and value 1 skips this branch and is stored as ["k": 1], which is not JSON.
    if (value.list()) {
        // An indent of -1 puts the JSON on one line without spaces.
        if (const auto json = jsonValue(value))
            return json->dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
        return std::monostate{};
    }
    return value.description();
}

SQLiteValue conditionArgument(const RowValue& value)
{
    if (const auto* scalar = value.bindable())
        return *scalar;
    // Lists take the bracketed description here too, with a space after each comma, not the
    // compact JSON that insertArgument writes.
    return value.description();
}

} // namespace quarn
