/*
 * Pins the exact SQL text that the schema functions build for case tables, and the rules by which
 * C++ values become SQLite values and come back. The statement tests compare whole strings, so a
 * changed space or line break fails them, and no database is opened. The conversion tests cover
 * single values first, then the arguments taken from an input row for an insert or a condition.
 */
#include "core/Services/DatabaseService/CaseDatabaseSchema.h"
#include "core/Services/DatabaseService/SQLiteValue.h"

#include <gtest/gtest.h>

namespace quarn {
namespace {

TEST(CaseDatabaseSchema, CreateStatement)
{
    // The final true makes the column spelled exactly "id" UNIQUE; "ID" stays plain. The data
    // columns keep their order, and the record number and the chosen fixed columns follow them.
    EXPECT_EQ(makeCreateSQL("Calls", {"id", "ID", "Name"}, FixedColumnOptions::all, true),
              "CREATE TABLE IF NOT EXISTS \"Calls\" (\"id\" TEXT UNIQUE, \"ID\" TEXT, \"Name\" TEXT, "
              "\"Record No.\" INTEGER PRIMARY KEY AUTOINCREMENT, \"Bookmarked\" BOOLEAN DEFAULT 0, "
              "\"Note\" TEXT NOT NULL DEFAULT '', \"Tag/s\" TEXT NOT NULL DEFAULT '');");
    EXPECT_EQ(makeCreateSQL("Calls", {"id"}, FixedColumnOptions::tag, false),
              "CREATE TABLE IF NOT EXISTS \"Calls\" (\"id\" TEXT, \"Record No.\" INTEGER PRIMARY KEY AUTOINCREMENT, "
              "\"Tag/s\" TEXT NOT NULL DEFAULT '');");
    // The record number column does not depend on the options: it is there even when nothing else
    // is.
    EXPECT_EQ(makeCreateSQL("Empty", {}, FixedColumnOptions{}, false),
              "CREATE TABLE IF NOT EXISTS \"Empty\" (\"Record No.\" INTEGER PRIMARY KEY AUTOINCREMENT);");
}

TEST(CaseDatabaseSchema, InsertStatement)
{
    EXPECT_EQ(makeInsertSQL("T", {"a", "b"}, FixedColumnOptions{}), "INSERT INTO \"T\" (\"a\", \"b\") VALUES (?, ?);");
    // One data column and three fixed ones give four placeholders. The record number is not
    // listed, since SQLite assigns it.
    EXPECT_EQ(makeInsertSQL("T", {"a"}, FixedColumnOptions::all),
              "INSERT INTO \"T\" (\"a\", \"Bookmarked\", \"Note\", \"Tag/s\") VALUES (?, ?, ?, ?);");
    EXPECT_EQ(makeInsertSQL("T", {"a"}, FixedColumnOptions::bookmark | FixedColumnOptions::notes),
              "INSERT INTO \"T\" (\"a\", \"Bookmarked\", \"Note\") VALUES (?, ?, ?);");
}

TEST(CaseDatabaseSchema, UpsertStatement)
{
    // The conflict column is inserted but left out of the SET list, which writes over the other
    // columns, the chosen fixed ones included.
    EXPECT_EQ(makeUpsertSQL("T", {"id", "v"}, FixedColumnOptions::bookmark, "id"),
              "INSERT INTO \"T\" (\"id\", \"v\", \"Bookmarked\") VALUES (?, ?, ?) ON CONFLICT(\"id\") DO UPDATE SET "
              "\"v\" = excluded.\"v\", \"Bookmarked\" = excluded.\"Bookmarked\";");
    // The conflict column need not be among those inserted.
    EXPECT_EQ(makeUpsertSQL("T", {"v"}, FixedColumnOptions{}, "Record No."),
              "INSERT INTO \"T\" (\"v\") VALUES (?) ON CONFLICT(\"Record No.\") DO UPDATE SET "
              "\"v\" = excluded.\"v\";");
}

TEST(CaseDatabaseSchema, UpdateAndFetchStatements)
{
    EXPECT_EQ(makeUpdateRowSQL("T", "Bookmarked", "Record No."),
              "UPDATE \"T\" \nSET \"Bookmarked\" = :newValue \nWHERE \"Record No.\" = :id");
    EXPECT_EQ(makeUpdateAllRowsSQL("T", "Note"), "UPDATE \"T\"\nSET \"Note\" = :newValue");
    // The last argument is the number of keys and sets the number of "?". SQLite numbers these
    // after :newValue, so the three keys bind at 2, 3 and 4.
    EXPECT_EQ(makeUpdateRowsSQL("T", "Note", "Record No.", 3),
              "UPDATE \"T\"\nSET \"Note\" = :newValue\nWHERE \"Record No.\" IN (?, ?, ?)");
    EXPECT_EQ(makeFetchRowSQL("T", "id"), "    SELECT * FROM \"T\"\n    WHERE \"id\" = ?\n    LIMIT 1");
}

TEST(CaseDatabaseSchema, NamesHoldingQuotesAreDoubled)
{
    EXPECT_EQ(quotedName("a\"b"), "\"a\"\"b\"");
    // The quote after x is doubled, so the name does not end there and the DROP stays part of one
    // table name.
    EXPECT_EQ(makeInsertSQL("x\"); DROP TABLE t; --", {"q\""}, FixedColumnOptions{}),
              "INSERT INTO \"x\"\"); DROP TABLE t; --\" (\"q\"\"\") VALUES (?);");
}

TEST(SQLiteValueConversion, BindingRules)
{
    EXPECT_EQ(toSQLiteValue(true), SQLiteValue(std::int64_t{1}));
    EXPECT_EQ(toSQLiteValue(std::uint16_t{7}), SQLiteValue(std::int64_t{7}));
    EXPECT_EQ(toSQLiteValue(nullptr), SQLiteValue());
    // The milliseconds since 1970 are written as UTC text: 1714557600 seconds is 10:00:00 on 1 May
    // 2024, and the remaining 123 become the fraction.
    EXPECT_EQ(toSQLiteValue(Date(std::chrono::milliseconds(1714557600123))),
              SQLiteValue(std::string("2024-05-01 10:00:00.123")));
    EXPECT_EQ(toSQLiteValue(std::filesystem::path("/a b")), SQLiteValue(std::string("file:///a%20b")));
    const UUID uuid;
    // A UUID is stored as its raw bytes and not as text; the next check reads them back into an
    // equal value.
    EXPECT_EQ(toSQLiteValue(uuid), SQLiteValue(Blob(uuid.bytes().begin(), uuid.bytes().end())));
    EXPECT_EQ(SQLiteValueDecoder<UUID>::decode(toSQLiteValue(uuid)), uuid);
    EXPECT_EQ(SQLiteValueDecoder<Date>::decode(SQLiteValue(std::string("2024-05-01 10:00:00.123"))),
              Date(std::chrono::milliseconds(1714557600123)));
    // NULL decodes only into an optional; asking for a plain string throws.
    EXPECT_THROW(SQLiteValueDecoder<std::string>::decode(SQLiteValue()), SQLiteValueConversionError);
    EXPECT_EQ(SQLiteValueDecoder<std::optional<std::string>>::decode(SQLiteValue()), std::nullopt);
    // 300 does not fit into eight signed bits, whose largest value is 127, and is refused instead
    // of wrapped.
    EXPECT_THROW(SQLiteValueDecoder<std::int8_t>::decode(SQLiteValue(std::int64_t{300})), SQLiteValueConversionError);
}

TEST(SQLiteValueConversion, InsertAndConditionArguments)
{
    const InputRow row{{"list", RowValue::List{"a", std::int64_t{1}, nullptr}},
                       {"map", RowValue::Map{{"k", "v"}}},
                       {"blobList", RowValue::List{Blob{1, 2}}},
                       {"text", "plain"},
                       {"flag", false}};
    EXPECT_EQ(insertArgument(row, "list"), SQLiteValue(std::string("[\"a\",1,null]")));
    EXPECT_EQ(insertArgument(row, "map"), SQLiteValue(std::string("[\"k\": \"v\"]")));
    // One blob in a list makes the whole argument NULL, as a blob has no form in the list's text.
    EXPECT_EQ(insertArgument(row, "blobList"), SQLiteValue());
    EXPECT_EQ(insertArgument(row, "text"), SQLiteValue(std::string("plain")));
    EXPECT_EQ(insertArgument(row, "flag"), SQLiteValue(std::int64_t{0}));
    // A column the row does not name binds NULL and is no error.
    EXPECT_EQ(insertArgument(row, "missing"), SQLiteValue());
    // The same list has another text as a condition: a space after each comma and nil for null,
    // where the insert wrote no spaces and null.
    EXPECT_EQ(conditionArgument(row.at("list")), SQLiteValue(std::string("[\"a\", 1, nil]")));
}

} // namespace
} // namespace quarn
