/*
 * Builds the SQL texts for case tables: create, insert, upsert, update and fetch. Headers come
 * first and the selected fixed columns follow, an order that the insert and upsert share through
 * insertedColumns and that callers must follow when they bind values. Table and column names pass
 * through quotedName or are fixed, already quoted texts, while values appear only as parameters.
 */
#include "core/Services/DatabaseService/CaseDatabaseSchema.h"

#include "core/Extensions/StringExtensions.h"

#include <array>
#include <utility>

namespace quarn {
namespace {

struct FixedColumn {
    FixedColumnOptions option;
    std::string_view name;
    std::string_view definition;
};

// The order here is the order of the fixed columns in every statement, and the default values
// bound on insert must follow it. Options with raw value 3 (1 for bookmark, 2 for notes) select
// "Bookmarked", then "Note".
constexpr std::array fixedColumns{
    FixedColumn{FixedColumnOptions::bookmark, CaseColumnKeys::bookmarkKey, "\"Bookmarked\" BOOLEAN DEFAULT 0"},
    FixedColumn{FixedColumnOptions::notes, CaseColumnKeys::noteKey, "\"Note\" TEXT NOT NULL DEFAULT ''"},
    FixedColumn{FixedColumnOptions::tag, CaseColumnKeys::tagKey, "\"Tag/s\" TEXT NOT NULL DEFAULT ''"},
};

std::vector<std::string> insertedColumns(const std::vector<std::string>& headers, FixedColumnOptions options)
{
    // "Record No." is left out so that SQLite assigns the number itself.
    auto columns = headers;
    for (auto& name : fixedColumnNames(options))
        columns.push_back(std::move(name));
    return columns;
}

} // namespace

std::string quotedName(std::string_view name)
{
    std::string quoted = "\"";
    // A name a"b comes out as "a""b", which SQL reads back as a"b.
    for (const char c : name) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + "\"";
}

std::vector<std::string> fixedColumnNames(FixedColumnOptions options)
{
    std::vector<std::string> names;
    for (const auto& column : fixedColumns)
        if (options.contains(column.option))
            names.emplace_back(column.name);
    return names;
}

std::string makeCreateSQL(std::string_view tableName, const std::vector<std::string>& headers,
                          FixedColumnOptions options, bool makeIDUnique)
{
    std::vector<std::string> definitions;
    // The match on id is exact, so a header ID gets plain TEXT. The UNIQUE constraint is what
    // allows an upsert to name id as its conflicting column.
    for (const auto& header : headers)
        definitions.push_back(quotedName(header) + (makeIDUnique && header == "id" ? " TEXT UNIQUE" : " TEXT"));
    // SQLite refuses a new table with two columns of one name, so no header may repeat or equal
    // "Record No." or a selected fixed column.
    definitions.emplace_back("\"Record No.\" INTEGER PRIMARY KEY AUTOINCREMENT");
    for (const auto& column : fixedColumns)
        if (options.contains(column.option))
            definitions.emplace_back(column.definition);
    return "CREATE TABLE IF NOT EXISTS " + quotedName(tableName) + " (" + joined(definitions, ", ") + ");";
}

std::string makeInsertSQL(std::string_view tableName, const std::vector<std::string>& headers,
                          FixedColumnOptions options)
{
    std::vector<std::string> names;
    std::vector<std::string> placeholders;
    // Headers a and b with the bookmark option give three names, "a", "b" and "Bookmarked", and
    // three placeholders in that order.
    for (const auto& column : insertedColumns(headers, options)) {
        names.push_back(quotedName(column));
        placeholders.emplace_back("?");
    }
    return "INSERT INTO " + quotedName(tableName) + " (" + joined(names, ", ") + ") VALUES (" +
           joined(placeholders, ", ") + ");";
}

std::string makeUpsertSQL(std::string_view tableName, const std::vector<std::string>& headers,
                          FixedColumnOptions options, std::string_view conflictingColumn)
{
    // The closing semicolon has to go, because ON CONFLICT continues the same statement.
    std::string insert = trimmed(makeInsertSQL(tableName, headers, options));
    if (insert.ends_with(';'))
        insert.pop_back();
    std::vector<std::string> updates;
    // excluded is the row that the insert tried to add. Selected fixed columns are in the list
    // too, so a conflict overwrites them with the bound values. SQLite accepts the statement only
    // if the conflicting column is unique or the primary key.
    for (const auto& column : insertedColumns(headers, options))
        if (column != conflictingColumn)
            updates.push_back(quotedName(column) + " = excluded." + quotedName(column));
    return insert + " ON CONFLICT(" + quotedName(conflictingColumn) + ") DO UPDATE SET " + joined(updates, ", ") +
           ";";
}

std::string makeUpdateRowSQL(std::string_view tableName, std::string_view columnName,
                             std::string_view primaryKeyColumn)
{
    // Callers look both parameters up by name, so their positions in the text do not matter.
    return "UPDATE " + quotedName(tableName) + " \nSET " + quotedName(columnName) + " = :newValue \nWHERE " +
           quotedName(primaryKeyColumn) + " = :id";
}

std::string makeUpdateAllRowsSQL(std::string_view tableName, std::string_view columnName)
{
    return "UPDATE " + quotedName(tableName) + "\nSET " + quotedName(columnName) + " = :newValue";
}

std::string makeUpdateRowsSQL(std::string_view tableName, std::string_view columnName,
                              std::string_view primaryKeyColumn, std::size_t keyCount)
{
    // :newValue comes first in the text and takes parameter 1. Two keys give IN (?, ?), bound as
    // parameters 2 and 3.
    return makeUpdateAllRowsSQL(tableName, columnName) + "\nWHERE " + quotedName(primaryKeyColumn) + " IN (" +
           joined(std::vector<std::string>(keyCount, "?"), ", ") + ")";
}

std::string makeFetchRowSQL(std::string_view tableName, std::string_view primaryKeyColumn)
{
    return "    SELECT * FROM " + quotedName(tableName) + "\n    WHERE " + quotedName(primaryKeyColumn) +
           " = ?\n    LIMIT 1";
}

} // namespace quarn
