#pragma once

// The layout of a case table and the texts of the statements that make and fill it.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// Which fixed columns a case table gets, always in bit order: "Bookmarked", "Note", "Tag/s".
struct FixedColumnOptions {
    int rawValue = 0;

    static const FixedColumnOptions bookmark;
    static const FixedColumnOptions notes;
    static const FixedColumnOptions tag;
    static const FixedColumnOptions all;

    bool contains(FixedColumnOptions option) const { return (rawValue & option.rawValue) == option.rawValue; }
    friend FixedColumnOptions operator|(FixedColumnOptions a, FixedColumnOptions b)
    {
        return {a.rawValue | b.rawValue};
    }
    friend bool operator==(FixedColumnOptions, FixedColumnOptions) = default;
};

inline constexpr FixedColumnOptions FixedColumnOptions::bookmark{1};
inline constexpr FixedColumnOptions FixedColumnOptions::notes{2};
inline constexpr FixedColumnOptions FixedColumnOptions::tag{4};
inline constexpr FixedColumnOptions FixedColumnOptions::all{7};

// The names of the columns of case tables.
struct CaseColumnKeys {
    static constexpr std::string_view recordNoKey = "Record No.";
    static constexpr std::string_view bookmarkKey = "Bookmarked";
    static constexpr std::string_view noteKey = "Note";
    static constexpr std::string_view tagKey = "Tag/s";
    // Not a column of a case table: the title views give a plugin's own record number.
    static constexpr std::string_view pluginRecordNoKey = "Plugin Record No.";
};

// A table or column name as SQL reads it: in double quotes, each double quote
// inside doubled, so no name can change what a statement does.
std::string quotedName(std::string_view name);

// The names of the fixed columns the options select, in bit order.
std::vector<std::string> fixedColumnNames(FixedColumnOptions options);

// CREATE TABLE IF NOT EXISTS with one TEXT column per header ("id" TEXT UNIQUE
// with makeIDUnique), then "Record No." and the selected fixed columns.
std::string makeCreateSQL(std::string_view tableName, const std::vector<std::string>& headers,
                          FixedColumnOptions options, bool makeIDUnique);
// INSERT INTO over the headers and the selected fixed columns; "Record No." is never listed.
std::string makeInsertSQL(std::string_view tableName, const std::vector<std::string>& headers,
                          FixedColumnOptions options);
// The insert with ON CONFLICT(conflictingColumn) DO UPDATE SET every other listed column.
std::string makeUpsertSQL(std::string_view tableName, const std::vector<std::string>& headers,
                          FixedColumnOptions options, std::string_view conflictingColumn);

// The column updates: one row by key (named :newValue and :id), every row
// (:newValue), and the rows of `keyCount` keys (:newValue, then one "?" per key).
std::string makeUpdateRowSQL(std::string_view tableName, std::string_view columnName,
                             std::string_view primaryKeyColumn);
std::string makeUpdateAllRowsSQL(std::string_view tableName, std::string_view columnName);
std::string makeUpdateRowsSQL(std::string_view tableName, std::string_view columnName,
                              std::string_view primaryKeyColumn, std::size_t keyCount);
// The first row whose key column equals the one argument.
std::string makeFetchRowSQL(std::string_view tableName, std::string_view primaryKeyColumn);

} // namespace quarn
