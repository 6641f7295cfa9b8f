#pragma once

// Values as case databases store them, and the values the database service
// binds as arguments or converts stored values into.

#include "core/Extensions/StringExtensions.h"
#include "core/Models/Date.h"
#include "core/Models/RowCells.h"
#include "core/Models/UUID.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace quarn {

// One stored value: NULL, a signed 64-bit integer, a double, UTF-8 text or a blob.
using SQLiteValue = DatabaseValue;
using Blob = std::vector<std::uint8_t>;

// A fetched row: every column of the result by name, in name order; a NULL
// column holds the NULL value. The names are shared by the rows of one result.
class DatabaseRow {
public:
    using value_type = std::pair<const std::string&, SQLiteValue>;

    struct Read {
        value_type operator()(const RowCells& cells, std::size_t position) const
        {
            return {cells.name(position), cells.value(position)};
        }
    };
    using iterator = RowCellIterator<value_type, Read>;

    DatabaseRow() = default;
    explicit DatabaseRow(RowCells cells) : cells_(std::move(cells)) {}

    iterator begin() const { return {&cells_, 0}; }
    iterator end() const { return {&cells_, cells_.size()}; }
    std::size_t size() const { return cells_.size(); }
    bool empty() const { return cells_.size() == 0; }
    iterator find(std::string_view column) const
    {
        const auto position = cells_.position(column);
        return position ? iterator(&cells_, *position) : end();
    }
    bool contains(std::string_view column) const { return cells_.position(column).has_value(); }
    std::size_t count(std::string_view column) const { return contains(column) ? 1 : 0; }
    // The column's value; throws std::out_of_range when the row has no such column.
    SQLiteValue at(std::string_view column) const;

    const RowCells& cells() const& { return cells_; }
    // A row about to go gives up its cells: they are moved out, not referred to.
    RowCells cells() && { return std::move(cells_); }

    friend bool operator==(const DatabaseRow& a, const DatabaseRow& b);

private:
    RowCells cells_;
};

// The binding rules: booleans as 0 or 1, dates as UTC text "yyyy-MM-dd HH:mm:ss.SSS",
// UUIDs as their 16 bytes, file URLs as their "file://" text, nullptr as NULL.
inline SQLiteValue toSQLiteValue(const SQLiteValue& value) { return value; }
inline SQLiteValue toSQLiteValue(std::nullptr_t) { return std::monostate{}; }
inline SQLiteValue toSQLiteValue(std::string text) { return text; }
inline SQLiteValue toSQLiteValue(std::string_view text) { return std::string(text); }
inline SQLiteValue toSQLiteValue(const char* text) { return std::string(text); }
inline SQLiteValue toSQLiteValue(bool value) { return std::int64_t{value ? 1 : 0}; }
template <std::integral Integer>
    requires(!std::same_as<Integer, bool>)
SQLiteValue toSQLiteValue(Integer value)
{
    return static_cast<std::int64_t>(value);
}
inline SQLiteValue toSQLiteValue(double value) { return value; }
inline SQLiteValue toSQLiteValue(Blob bytes) { return bytes; }
SQLiteValue toSQLiteValue(Date date);
SQLiteValue toSQLiteValue(const UUID& uuid);
SQLiteValue toSQLiteValue(const std::filesystem::path& fileURL);

template <typename Value>
concept SQLiteValueConvertible = requires(const Value& value) {
    { toSQLiteValue(value) } -> std::same_as<SQLiteValue>;
};

// A stored value that cannot become the type asked for (NULL included, for a
// type that is not optional).
class SQLiteValueConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How a stored value becomes a value of the type asked for; throws SQLiteValueConversionError.
template <typename Value>
struct SQLiteValueDecoder;

template <>
struct SQLiteValueDecoder<SQLiteValue> {
    static SQLiteValue decode(const SQLiteValue& value) { return value; }
};
template <>
struct SQLiteValueDecoder<std::string> {
    static std::string decode(const SQLiteValue& value);
};
template <>
struct SQLiteValueDecoder<std::int64_t> {
    static std::int64_t decode(const SQLiteValue& value);
};
template <>
struct SQLiteValueDecoder<bool> {
    static bool decode(const SQLiteValue& value);
};
template <>
struct SQLiteValueDecoder<double> {
    static double decode(const SQLiteValue& value);
};
template <>
struct SQLiteValueDecoder<Blob> {
    static Blob decode(const SQLiteValue& value);
};
template <>
struct SQLiteValueDecoder<Date> {
    static Date decode(const SQLiteValue& value);
};
template <>
struct SQLiteValueDecoder<UUID> {
    static UUID decode(const SQLiteValue& value);
};
template <typename Value>
struct SQLiteValueDecoder<std::optional<Value>> {
    static std::optional<Value> decode(const SQLiteValue& value)
    {
        if (std::holds_alternative<std::monostate>(value))
            return std::nullopt;
        return SQLiteValueDecoder<Value>::decode(value);
    }
};

[[noreturn]] void throwSQLiteValueConversionError(const SQLiteValue& value, std::string_view typeName);

template <std::integral Integer>
    requires(!std::same_as<Integer, bool> && !std::same_as<Integer, std::int64_t>)
struct SQLiteValueDecoder<Integer> {
    static Integer decode(const SQLiteValue& value)
    {
        const auto wide = SQLiteValueDecoder<std::int64_t>::decode(value);
        if (!std::in_range<Integer>(wide))
            throwSQLiteValueConversionError(value, "an integer of this width");
        return static_cast<Integer>(wide);
    }
};

// One value of a loosely typed input row: a bindable value, a list or a map.
class RowValue {
public:
    using List = std::vector<RowValue>;
    using Map = std::map<std::string, RowValue, std::less<>>;

    template <SQLiteValueConvertible Value>
    RowValue(const Value& value) : value_(toSQLiteValue(value))
    {
    }
    RowValue(List list) : value_(std::move(list)) {}
    RowValue(Map map) : value_(std::move(map)) {}

    // The value itself when it is bindable.
    const SQLiteValue* bindable() const { return std::get_if<SQLiteValue>(&value_); }
    const List* list() const { return std::get_if<List>(&value_); }
    const Map* map() const { return std::get_if<Map>(&value_); }

    // The general textual form: texts as they are, lists and maps in brackets
    // with their texts quoted ("[\"a\", 1]", "[\"key\": \"a\"]").
    std::string description() const;

    friend bool operator==(const RowValue&, const RowValue&) = default;

private:
    std::variant<SQLiteValue, List, Map> value_;
};

// An input row: values by column name.
using InputRow = RowValue::Map;

// The argument for a column of an insert or upsert: NULL for no entry, bindable
// values by their rule, a list as its compact JSON text (NULL when it has no JSON
// form), anything else as its description.
SQLiteValue insertArgument(const InputRow& row, std::string_view column);
// The argument for a delete condition: bindable values by their rule, anything else as its description.
SQLiteValue conditionArgument(const RowValue& value);

// How a stored value is shown in a message: NULL, a number, a quoted text or a byte count.
std::string debugDescription(const SQLiteValue& value);

} // namespace quarn
