/*
 * Runs the case database service against real SQLite files in a temporary folder: inserting,
 * upserting, updating, deleting, reading, searching, filtering by date, and building case
 * databases from folders of CSV or SQLite files. A typical test makes a database through the
 * service, acts on it, and reads it back through the service or a connection of its own. Calls
 * that return a future are waited for with get(), which is also where their exceptions arrive.
 * Much of the error handling shows only in the log, so many tests search the captured log for
 * messages whose exact text therefore matters. The later tests also compare source folders and
 * existing databases before and after a call, to show that failures leave them unchanged.
 */
#include "core/Services/DatabaseService/DatabaseService.h"
#include "core/Services/DatabaseService/tests/CaseDataTestSupport.h"
#include "core/tests/CapturedLog.h"
#include "core/tests/DateTestSupport.h"
#include "testing/FileContent.h"
#include "testing/NamedPipe.h"
#include "testing/SQLitePages.h"
#include "testing/SourceDatabases.h"
#include "testing/TemporaryDirectory.h"

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>

namespace quarn {
namespace {

using test::utcDate;

// These two wrap a value in its SQLite type, so a comparison checks the type too: text("12") is
// not equal to integer(12).
SQLiteValue text(std::string value) { return SQLiteValue(std::move(value)); }
SQLiteValue integer(std::int64_t value) { return SQLiteValue(value); }

class DatabaseServiceTest : public ::testing::Test {
protected:
    // A case database "<name>.sqlite" with bookmark and note columns and the rows given.
    std::filesystem::path makeDatabase(const std::string& name, const std::vector<std::string>& headers,
                                       const std::vector<InputRow>& rows)
    {
        // The name serves as file name and table name alike, because many service calls get only
        // the path and no table. value() throws if no database was made, which ends the test
        // there.
        return service_.createSQLiteDB(name, name, headers, FixedColumnOptions::bookmark | FixedColumnOptions::notes,
                                       rows, folder_.path())
            .get()
            .value();
    }

    // Runs SQL on a connection of the test's own.
    static void execute(const std::filesystem::path& file, const std::string& sql)
    {
        // The create flag lets a test start a new file this way, in a folder that exists. The
        // connection closes on return, so it holds no lock when the service opens the file.
        SQLite::Database database(file.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        database.exec(sql);
    }

    std::vector<DatabaseRow> rowsOf(const std::filesystem::path& dbURL, std::optional<std::string> table = {})
    {
        return service_.loadSQLiteTableData(dbURL, std::move(table)).get().rows;
    }

    // Declared before the service, so the service is destroyed first, while the folder object
    // still exists.
    testing::TemporaryDirectory folder_;
    DatabaseService service_;
};

TEST_F(DatabaseServiceTest, NamesWithQuotesSemicolonsAndAccentsWorkEverywhere)
{
    const std::string table = "Chat \"Log\"; DROP TABLE x";
    const std::vector<std::string> headers{"He said \"hi\"; --", "Größe", "id"};
    // The file is named after the table, odd characters included, because rowsOf() and rowCount()
    // below get nothing but the path.
    const auto dbURL = folder_ / (table + ".sqlite");
    ASSERT_TRUE(service_
                    .insertRows(dbURL, table, headers,
                                {{{"He said \"hi\"; --", "first"}, {"Größe", "groß"}, {"id", "a"}},
                                 {{"He said \"hi\"; --", "second"}, {"Größe", "klein"}, {"id", "b"}}},
                                FixedColumnOptions::all, true)
                    .get());

    const auto rows = rowsOf(dbURL);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("He said \"hi\"; --"), text("first"));
    EXPECT_EQ(rows[1].at("Größe"), text("klein"));
    EXPECT_EQ(rows[1].at("Record No."), integer(2));

    // "KLEIN" finds "klein": the search ignores case, and it reaches a column whose name is not
    // ASCII.
    const auto found = service_.searchRows({{dbURL, "chat"}}, "KLEIN").get();
    ASSERT_EQ(found.at("chat").size(), 1u);
    EXPECT_EQ(found.at("chat")[0].at("id"), text("b"));

    service_.updateColumnValueForRow(dbURL, "Größe", text("mittel"), "id", text("a"));
    // Row "a" exists and its id is UNIQUE through the insert's last argument, so the upsert writes
    // over that row, including the "mittel" set just before.
    service_.upsertRow(dbURL, table, headers, {{"He said \"hi\"; --", "third"}, {"Größe", "x"}, {"id", "a"}},
                       FixedColumnOptions{}, "id")
        .get();
    // Still two values, with "third" in the first row's place: nothing was added.
    EXPECT_EQ(service_.fetchColumnValues<std::string>(dbURL, "He said \"hi\"; --"),
              (std::vector<std::string>{"third", "second"}));
    EXPECT_EQ(service_.rowCount(dbURL), 2);
    EXPECT_TRUE(service_.deleteRows(dbURL, table, InputRow{{"Größe", "x"}}).get());
    EXPECT_EQ(service_.rowCount(dbURL), 1);
}

TEST_F(DatabaseServiceTest, InsertRowsCreatesFoldersFileAndTable)
{
    // Neither "a" nor "b" exists yet; the insert has to make both folders before it can make the
    // file.
    const auto dbURL = folder_ / "a" / "b" / "Calls.sqlite";
    // The second row is empty. It is stored all the same, with NULL in its data columns and the
    // defaults in the fixed ones.
    EXPECT_TRUE(service_
                    .insertRows(dbURL, "Calls", {"Number", "Tags"},
                                {{{"Number", std::int64_t{12}}, {"Tags", RowValue::List{"x", "y"}}}, {}},
                                FixedColumnOptions::all, false)
                    .get());
    const auto rows = rowsOf(dbURL);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("Number"), text("12")); // data columns are TEXT
    // A list is stored as its JSON text.
    EXPECT_EQ(rows[0].at("Tags"), text("[\"x\",\"y\"]"));
    EXPECT_EQ(rows[0].at("Bookmarked"), integer(0));
    EXPECT_EQ(rows[0].at("Tag/s"), text(""));
    EXPECT_EQ(rows[1].at("Number"), SQLiteValue());
    const auto log = testing::capturedLog();
    const auto created = log.find("🧱 Created table 'Calls' since it did not exist.");
    const auto inserted = log.find("✅ Inserted 2 row(s) into Calls at " + dbURL.string());
    ASSERT_NE(created, std::string::npos);
    ASSERT_NE(inserted, std::string::npos);
    // The log order shows that the table was made before the rows went in.
    EXPECT_LT(created, inserted);
}

TEST_F(DatabaseServiceTest, FailedInsertStoresNothing)
{
    const auto dbURL = folder_ / "Unique.sqlite";
    // The id column is UNIQUE, so the second row breaks the constraint after the first one was
    // accepted.
    EXPECT_THROW(service_
                     .insertRows(dbURL, "Unique", {"id"}, {{{"id", "same"}}, {{"id", "same"}}},
                                 FixedColumnOptions{}, true)
                     .get(),
                 SQLite::Exception);
    EXPECT_NE(testing::capturedLog().find("❌ Failed to insert into Unique at " + dbURL.string() + "\nError: "),
              std::string::npos);
    // A connection opened without flags is read-only and needs an existing file: the failed call
    // leaves the file but no table in it.
    SQLite::Database database(dbURL.string());
    EXPECT_FALSE(database.tableExists("Unique")); // the table made by the call is rolled back too
}

TEST_F(DatabaseServiceTest, UpsertReplacesByTheConflictColumnAndRefusesOneWithoutConstraint)
{
    const auto dbURL = folder_ / "People.sqlite";
    service_.insertRows(dbURL, "People", {"id", "name"}, {{{"id", "1"}, {"name", "Ann"}}}, FixedColumnOptions::all, true)
        .get();
    // Gives the note a text first, so that its reset by the upsert can be seen.
    service_.updateColumnValueForAllRows(dbURL, "Note", text("seen"));
    // The row names no note, but the options select the fixed columns, so the upsert writes their
    // defaults over what was stored.
    service_.upsertRow(dbURL, "People", {"id", "name"}, {{"id", "1"}, {"name", "Anna"}}, FixedColumnOptions::all, "id")
        .get();
    const auto rows = rowsOf(dbURL);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("name"), text("Anna"));
    EXPECT_EQ(rows[0].at("Note"), text("")); // selected fixed columns are written over

    // "name" has no UNIQUE constraint, and SQLite refuses an ON CONFLICT clause on such a column,
    // whatever the row holds.
    EXPECT_THROW(service_
                     .upsertRow(dbURL, "People", {"id", "name"}, {{"id", "2"}}, FixedColumnOptions{}, "name")
                     .get(),
                 SQLite::Exception);
    EXPECT_NE(testing::capturedLog().find("❌ Upsert failed for table People at "), std::string::npos);
}

TEST_F(DatabaseServiceTest, CreateFromTableAndFromRowsUseTheNarrowConversion)
{
    struct Table : TableRenderable {
        std::vector<std::string> titles{"Name", "Size"};
        // The row has no "Size" cell although the table has that heading; such a cell is stored as
        // empty text and not as NULL.
        TableRows all{test::makeRow("x", {{"Name", "a.txt"}})};
        const std::vector<std::string>& headers() const override { return titles; }
        const TableRows& rows() const override { return all; }
    } table;
    const auto fromTable =
        service_.createSQLiteDB("Files", "Files", table, FixedColumnOptions::tag, folder_ / "new").get();
    // The folder "new" did not exist before the call.
    ASSERT_EQ(fromTable, folder_ / "new" / "Files.sqlite");
    auto rows = rowsOf(*fromTable);
    EXPECT_EQ(rows[0].at("Size"), text(""));
    EXPECT_EQ(rows[0].at("Tag/s"), text(""));
    // Only the tag column was chosen, so a bookmark column must not be there at all.
    EXPECT_EQ(rows[0].count("Bookmarked"), 0u);

    const auto fromRows = makeDatabase("Lists", {"L", "N"}, {{{"L", RowValue::List{"a"}}, {"N", 1.5}}});
    rows = rowsOf(fromRows);
    // Here a list becomes NULL, whereas insertRows() stores its text. The number in the next check
    // is kept, as text.
    EXPECT_EQ(rows[0].at("L"), SQLiteValue());
    EXPECT_EQ(rows[0].at("N"), text("1.5"));
    EXPECT_NE(testing::capturedLog().find("✅ SQLite DB with table `Lists` created at: " + fromRows.string()),
              std::string::npos);

    // Two columns of the same name make the CREATE TABLE fail. This call reports that by an empty
    // result and a log line, not by an exception.
    EXPECT_EQ(service_.createSQLiteDB("Bad", "Bad", {"a", "a"}, FixedColumnOptions{}, std::nullopt, folder_.path())
                  .get(),
              std::nullopt);
    EXPECT_NE(testing::capturedLog().find("❌ Failed to create DB with table: "), std::string::npos);
}

TEST_F(DatabaseServiceTest, KeyListUpdateRunsInChunksInOneTransaction)
{
    // One row more than the 900 keys that go into a single update statement, so the update below
    // needs two.
    std::vector<InputRow> rows(901, InputRow{{"Name", "n"}});
    const auto dbURL = makeDatabase("Big", {"Name"}, rows);
    // The record numbers of a new table count up from 1, so these keys name each of its rows.
    std::vector<SQLiteValue> keys;
    for (std::int64_t key = 1; key <= 901; ++key)
        keys.push_back(integer(key));

    service_.updateColumnValueForRows(dbURL, "Name", text("all"), "Record No.", keys);
    EXPECT_EQ(service_.fetchColumnValues<std::string>(dbURL, "Name"), std::vector<std::string>(901, "all"));

    // The second statement (key 901) fails: the first one's 900 changes are rolled back with it.
    execute(dbURL, "CREATE TRIGGER refuse BEFORE UPDATE ON \"Big\" WHEN NEW.\"Record No.\" = 901 "
                   "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    // Caught by hand, since both the kind and the message are checked. The message ends with
    // SQLite's own text, here the one given to RAISE.
    try {
        service_.updateColumnValueForRows(dbURL, "Name", text("changed"), "Record No.", keys);
        FAIL() << "the update succeeded";
    } catch (const DatabaseServiceError& error) {
        EXPECT_EQ(error.kind(), DatabaseServiceError::Kind::updateFailed);
        EXPECT_EQ(std::string(error.what()), "Database update failed: refused");
    }
    EXPECT_EQ(service_.fetchColumnValues<std::string>(dbURL, "Name"), std::vector<std::string>(901, "all"));
    // Without key 901 the trigger has nothing to refuse, and the remaining 900 keys go through.
    keys.pop_back();
    service_.updateColumnValueForRows(dbURL, "Name", text("900"), "Record No.", keys);
    EXPECT_EQ(service_.fetchColumnValues<std::string>(dbURL, "Name").front(), "900");
}

TEST_F(DatabaseServiceTest, UpdateErrors)
{
    try {
        // The empty key list is refused before the path is used: the check after the handler finds
        // that the folder was not made.
        service_.updateColumnValueForRows(folder_ / "none" / "x.sqlite", "a", integer(1), "Record No.", {});
        FAIL();
    } catch (const DatabaseServiceError& error) {
        EXPECT_EQ(std::string(error.what()), "Database update failed: No primary keys provided");
        try {
            // The cause is held as an exception pointer, so it has to be thrown again to be looked
            // at. A cause of another type would leave the handler and fail the test.
            std::rethrow_exception(error.underlying());
        } catch (const FileServiceError& underlying) {
            EXPECT_EQ(underlying.domain(), "DatabaseService");
            EXPECT_EQ(underlying.code(), -1);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(folder_ / "none"));

    try {
        // A path that is not given has an error kind of its own, unlike a file that cannot be
        // updated.
        service_.updateColumnValueForRow(std::nullopt, "a", integer(1), "Record No.", integer(1));
        FAIL();
    } catch (const DatabaseServiceError& error) {
        EXPECT_EQ(error.kind(), DatabaseServiceError::Kind::invalidDatabasePath);
        EXPECT_EQ(std::string(error.what()), "Database path is invalid or nil.");
    }
    EXPECT_THROW(service_.fetchColumnValues(std::nullopt, "a"), DatabaseServiceError);
    EXPECT_THROW(service_.fetchRowByPrimaryKey(std::nullopt, std::nullopt, "a", integer(1)), DatabaseServiceError);

    const auto dbURL = makeDatabase("Small", {"Name"}, {{{"Name", "n"}}});
    try {
        // The statement cannot be prepared for a column that is not there, and SQLite's reason
        // becomes part of the message.
        service_.updateColumnValueForAllRows(dbURL, "Missing", integer(1));
        FAIL();
    } catch (const DatabaseServiceError& error) {
        EXPECT_EQ(std::string(error.what()), "Database update failed: no such column: Missing");
    }
    // A key that matches no row is no error.
    EXPECT_NO_THROW(service_.updateColumnValueForRow(dbURL, "Name", text("x"), "Record No.", integer(42)));
}

TEST_F(DatabaseServiceTest, DeleteRows)
{
    // Two rows of kind "a", one "b" and one NULL. Deleting "a" leaves two, and the NULL condition
    // takes neither of them.
    const auto dbURL = makeDatabase("Items", {"Kind"}, {{{"Kind", "a"}}, {{"Kind", "b"}}, {{"Kind", "a"}}, {}});
    EXPECT_TRUE(service_.deleteRows(dbURL, "Items", InputRow{{"Kind", "a"}}).get());
    EXPECT_EQ(service_.rowCount(dbURL), 2);
    EXPECT_TRUE(service_.deleteRows(dbURL, "Items", InputRow{{"Kind", nullptr}}).get()); // NULL matches nothing
    EXPECT_EQ(service_.rowCount(dbURL), 2);
    // No condition deletes every row but keeps the table, whose rows can still be counted.
    EXPECT_TRUE(service_.deleteRows(dbURL, "Items", std::nullopt).get());
    EXPECT_EQ(service_.rowCount(dbURL), 0);
    const auto log = testing::capturedLog();
    EXPECT_NE(log.find("🗑️ Deleted row(s) from Items where [\"Kind\": \"a\"] at " + dbURL.string()), std::string::npos);
    EXPECT_NE(log.find("🗑️ Deleted row(s) from Items where no condition at "), std::string::npos);

    // An empty condition is not the same as none in the log: it appears as [:], while a missing
    // one appears as "no condition".
    EXPECT_TRUE(service_.deleteRows(dbURL, "Items", InputRow{}).get());
    EXPECT_NE(testing::capturedLog().find("where [:] at"), std::string::npos);
    // An unknown table is an error and is both logged and thrown, in contrast to a condition that
    // matches nothing.
    EXPECT_THROW(service_.deleteRows(dbURL, "Nope", std::nullopt).get(), SQLite::Exception);
    EXPECT_NE(testing::capturedLog().find("❌ Failed to delete rows from Nope at " + dbURL.string() + "\nError: "),
              std::string::npos);
}

TEST_F(DatabaseServiceTest, ReadingRowsAndColumns)
{
    const auto dbURL = makeDatabase("Rows", {"Name", "Empty"}, {{{"Name", "a"}}, {{"Name", "b"}}});
    const auto row = service_.fetchRowByPrimaryKey(dbURL, std::nullopt, "Record No.", integer(2));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->at("Name"), text("b"));
    EXPECT_EQ(row->at("Empty"), SQLiteValue()); // present, with the NULL value
    // The key column may be an ordinary one, and a value that is not found gives an empty result
    // and no exception.
    EXPECT_EQ(service_.fetchRowByPrimaryKey(dbURL, "Rows", "Name", text("zzz")), std::nullopt);
    EXPECT_EQ(service_.fetchColumnValues<std::int64_t>(dbURL, "Record No."), (std::vector<std::int64_t>{1, 2}));
    // Both rows hold NULL in this column, which a plain string cannot take.
    EXPECT_THROW(service_.fetchColumnValues<std::string>(dbURL, "Empty"), SQLiteValueConversionError);

    const auto data = service_.loadSQLiteTableData(dbURL, std::nullopt).get();
    // Compared as sets, since the order of the headings is not fixed here.
    EXPECT_EQ(std::set<std::string>(data.headers.begin(), data.headers.end()),
              (std::set<std::string>{"Name", "Empty", "Record No.", "Bookmarked", "Note"}));

    // A table without rows gives no headings either, although its columns exist. Callers cannot
    // learn the columns of an empty table this way.
    const auto empty = makeDatabase("Nothing", {"Name"}, {});
    const auto emptyData = service_.loadSQLiteTableData(empty, std::nullopt).get();
    EXPECT_TRUE(emptyData.headers.empty());
    EXPECT_TRUE(emptyData.rows.empty());
}

// A read never creates a file: one of a single database fails on a path where
// nothing is, while a search or filter over several tables finds no rows in it
// and still gives the others'.
TEST_F(DatabaseServiceTest, ReadsOfAMissingDatabaseCreateNothing)
{
    const auto missing = folder_ / "Missing.sqlite";
    // The four reads of a single database, each with its name so that a failure tells which one it
    // was.
    const std::vector<std::pair<const char*, std::function<void()>>> reads{
        {"rowCount", [&] { service_.rowCount(missing); }},
        {"fetchColumnValues", [&] { service_.fetchColumnValues(missing, "Name"); }},
        {"fetchRowByPrimaryKey", [&] { service_.fetchRowByPrimaryKey(missing, std::nullopt, "id", integer(1)); }},
        {"loadSQLiteTableData", [&] { service_.loadSQLiteTableData(missing, std::nullopt).get(); }},
    };
    for (const auto& [name, read] : reads) {
        EXPECT_THROW(read(), SQLite::Exception) << name;
        // Checked after each read and not once at the end, so the read that made a file is known.
        EXPECT_FALSE(std::filesystem::exists(missing)) << name;
    }

    // One row that both calls below must find: "x-ray" holds the searched text, and its date lies
    // after the start of 2024.
    const auto present = makeDatabase("Present", {"Name", "Created At"},
                                      {{{"Name", "x-ray"}, {"Created At", "2024-05-01 10:00:00"}}});
    const std::vector<CaseTableReference> tables{{missing, "missing"}, {present, "present"}};
    const auto found = service_.searchRows(tables, "x").get();
    // A table that cannot be found has no entry in the result, not an entry with an empty list.
    EXPECT_EQ(found.count("missing"), 0u);
    ASSERT_EQ(found.count("present"), 1u);
    EXPECT_EQ(found.at("present").size(), 1u);
    const auto filtered = service_.filterRowsInDateRange(tables, utcDate(2024, 1, 1), {}).get();
    EXPECT_EQ(filtered.count("missing"), 0u);
    ASSERT_EQ(filtered.count("present"), 1u);
    EXPECT_EQ(filtered.at("present").size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// A writer killed in the middle of a transaction too large for its cache
// leaves the database's pages changed and the hot journal that undoes them.
// Every read rolls that journal back and finds the committed rows.
TEST_F(DatabaseServiceTest, ReadsAfterAWriterDiedMidTransactionFindTheCommittedRows)
{
    // Enough rows to need far more pages than the writer's cache of two, so its update has to
    // write changed pages into the file before any commit.
    constexpr int rowCount = 2000;
    std::vector<InputRow> rows;
    for (int index = 0; index < rowCount; ++index)
        rows.push_back({{"Name", "committed " + std::to_string(index)}, {"Created At", "2024-05-01 10:00:00"}});
    const auto dbURL = makeDatabase("Crashed", {"Name", "Created At"}, rows);

    // The transaction must be cut off by the end of a process. Closing a connection in this one
    // would roll it back and remove the journal.
    const pid_t writer = fork();
    ASSERT_NE(writer, -1);
    // The child uses plain SQLite calls and leaves by _exit(), which runs no destructors or exit
    // handlers: the transaction stays open, and the fixture's folder is not cleaned up twice.
    if (writer == 0) {
        sqlite3* database = nullptr;
        if (sqlite3_open_v2(dbURL.c_str(), &database, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            _exit(2);
        const int status = sqlite3_exec(database,
                                        "PRAGMA cache_size = 2; BEGIN;"
                                        "UPDATE \"Crashed\" SET \"Name\" = 'uncommitted', "
                                        "\"Created At\" = '1999-01-01 00:00:00';",
                                        nullptr, nullptr, nullptr);
        // A failed open ends with 2 and a failed statement with 3, so the status printed below
        // tells them apart.
        _exit(status == SQLITE_OK ? 0 : 3);
    }
    int status = 0;
    // The writer's locks are gone only once it has ended, so the reads have to wait for it.
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const auto journal = testing::contentOf(dbURL.string() + "-journal");
    ASSERT_FALSE(journal.empty());
    // SQLite ignores a journal whose header starts with a zero byte. Without this check the reads
    // could pass with nothing to roll back.
    ASSERT_NE(journal.front(), '\0') << "the journal is not hot";

    // The first read after the crash, and so the one that meets the hot journal.
    EXPECT_EQ(service_.rowCount(dbURL), rowCount);
    const auto table = service_.loadSQLiteTableData(dbURL, std::nullopt).get();
    ASSERT_EQ(table.rows.size(), std::size_t{rowCount});
    EXPECT_EQ(table.rows.back().at("Name"), text("committed " + std::to_string(rowCount - 1)));
    EXPECT_EQ(service_.fetchColumnValues<std::string>(dbURL, "Name").front(), "committed 0");
    // Record numbers start at 1 and the names at 0, so record 7 is "committed 6".
    EXPECT_EQ(service_.fetchRowByPrimaryKey(dbURL, std::nullopt, "Record No.", integer(7))->at("Name"),
              text("committed 6"));
    const std::vector<CaseTableReference> tables{{dbURL, "crashed"}};
    // This is the search that proves the rollback: the next one would also match "uncommitted",
    // which contains the word.
    EXPECT_TRUE(service_.searchRows(tables, "uncommitted").get().empty());
    EXPECT_EQ(service_.searchRows(tables, "committed").get().at("crashed").size(), std::size_t{rowCount});
    // The writer had moved the dates to 1999, so a row left changed would fall out of this range.
    EXPECT_EQ(service_.filterRowsInDateRange(tables, utcDate(2024, 1, 1), {}).get().at("crashed").size(),
              std::size_t{rowCount});
}

TEST_F(DatabaseServiceTest, SearchAcrossManyColumnsAndTables)
{
    std::vector<std::string> headers;
    for (int index = 0; index < 450; ++index)
        headers.push_back("c" + std::to_string(index));
    // The matches lie in the first, the 200th and the last of the 450 columns, so a search that
    // stops early misses one. The row holding "x" must not be found.
    const auto wide = makeDatabase("Wide", headers,
                                   {{{"c0", "apple"}}, {{"c199", "pineapple"}}, {{"c449", "Apple pie"}}, {{"c300", "x"}}});
    const auto other = makeDatabase("Other", {"Name"}, {{{"Name", "crab apple"}}, {{"Name", "pear"}}});
    const auto none = makeDatabase("None", {"Name"}, {{{"Name", "plum"}}});

    const auto found = service_.searchRows({{wide, "wide"}, {other, "other"}, {none, "none"}}, "APPLE").get();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found.at("wide").size(), 3u);
    EXPECT_EQ(found.at("other").size(), 1u);
    // A table without a match is left out of the result.
    EXPECT_EQ(found.count("none"), 0u);

    // An empty search text matches every row, even where nearly all columns are NULL.
    const auto everything = service_.searchRows({{wide, "wide"}, {none, "none"}}, "").get();
    EXPECT_EQ(everything.at("wide").size(), 4u);
    EXPECT_EQ(everything.at("none").size(), 1u);

    // The underscore stands for one arbitrary character, as in LIKE: "p_ar" finds "pear" and does
    // not find "crab apple".
    const auto wildcard = service_.searchRows({{other, "other"}}, "p_ar").get();
    EXPECT_EQ(wildcard.at("other").size(), 1u);

    const auto elsewhere = folder_ / "Elsewhere.sqlite";
    execute(elsewhere, "CREATE TABLE \"Other\" (a TEXT);"); // the table named like the file has no columns
    EXPECT_TRUE(service_.searchRows({{elsewhere, "elsewhere"}}, "").get().empty());
    const auto broken = folder_ / "Broken.sqlite";
    std::ofstream(broken) << "this is not an SQLite database, but it is long enough to have a header page";
    // A file that is no database fails the whole search, although the other table has matches. A
    // missing file, by contrast, is just left out.
    EXPECT_THROW(service_.searchRows({{wide, "wide"}, {broken, "broken"}}, "apple").get(), SQLite::Exception);
}

TEST_F(DatabaseServiceTest, DateRangeBoundsAreInclusiveToTheSecond)
{
    test::ScopedSystemTimeZone zone("America/New_York"); // bounds are UTC, whatever the zone
    // The second row's date cannot be read, so it is in no range, however wide.
    const auto dbURL = makeDatabase("Events", {"Created At", "Label"},
                                    {{{"Created At", "2024-05-01 10:00:00"}, {"Label", "at"}},
                                     {{"Created At", "someday"}, {"Label", "unreadable"}}});
    const std::vector<CaseTableReference> tables{{dbURL, "events"}};
    struct Case {
        std::optional<Date> start;
        std::optional<Date> end;
        std::size_t matches;
    };
    // The stored time is 10:00:00. A start or an end at that second includes the row; a start one
    // second later or an end one second earlier leaves it out.
    for (const auto& [start, end, matches] : std::vector<Case>{
             {utcDate(2024, 5, 1, 10), std::nullopt, 1},
             {utcDate(2024, 5, 1, 10, 0, 1), std::nullopt, 0},
             {std::nullopt, utcDate(2024, 5, 1, 10), 1},
             {std::nullopt, utcDate(2024, 5, 1, 9, 59, 59), 0},
             {utcDate(2024, 5, 1), utcDate(2024, 5, 2), 1},
         }) {
        const auto found = service_.filterRowsInDateRange(tables, start, end).get();
        // A table without matches may have no entry, so its presence is tested before at(), which
        // would throw.
        EXPECT_EQ(found.count("events") ? found.at("events").size() : 0u, matches);
    }
    // Without a bound there is no filter to apply: the result is empty and does not hold all rows.
    EXPECT_TRUE(service_.filterRowsInDateRange(tables, std::nullopt, std::nullopt).get().empty());
    // The text looks like a date, but the column "Label" is not treated as one.
    const auto noDates = makeDatabase("Plain", {"Label"}, {{{"Label", "2024-05-01 10:00:00"}}});
    EXPECT_TRUE(service_.filterRowsInDateRange({{noDates, "plain"}}, utcDate(2000, 1, 1), std::nullopt).get().empty());
}

TEST_F(DatabaseServiceTest, PlainSQLiteFilesBecomeCaseDatabases)
{
    const auto source = folder_ / "source";
    std::filesystem::create_directories(source);
    // One column for each kind of value to be carried over: text, a number, bytes and NULL.
    execute(source / "Calls.sqlite", "CREATE TABLE \"Calls\" (number TEXT, seconds INTEGER, raw BLOB, gone TEXT);"
                                     "INSERT INTO \"Calls\" VALUES ('+1 555', 42, x'00ff', NULL);");
    // The ending is accepted in capitals too, and the new file gets it in lower case.
    execute(source / "Empty.SQLITE", "CREATE TABLE \"Empty\" (a TEXT);");
    // The table has to bear the file's name; this one does not and is reported as missing.
    execute(source / "Misnamed.sqlite", "CREATE TABLE \"Other\" (a TEXT);");
    // Has a "Note" column already, which collides with the one a case database adds.
    execute(source / "Noted.sqlite", "CREATE TABLE \"Noted\" (\"Note\" TEXT); INSERT INTO \"Noted\" VALUES ('n');");
    // Result files hold tables: a view, whose rows may never end, and a virtual
    // table are refused before a row is read.
    execute(source / "Endless.sqlite", testing::endlessView("Endless", "n AS value"));
    execute(source / "Indexed.sqlite",
            "CREATE VIRTUAL TABLE Indexed USING fts4(value); INSERT INTO Indexed VALUES ('v');");
    // A page that is its own ancestor: the tree would be read down it again and again.
    namespace pages = testing::sqlitepages;
    testing::putFile(source / "Looping.sqlite",
                     pages::databaseFile({pages::schemaPage("Looping", "CREATE TABLE Looping (value TEXT)", 2),
                                          pages::page(pages::kTableInterior, {pages::interiorCell(2, 1)}, 2)}));
    std::ofstream(source / "readme.txt") << "not a database";
    const auto destination = folder_ / "case";

    auto created = service_.createUpdatedSQLiteDBsFromSQLites(source, destination).get();
    // The order in which a folder is listed is not defined, so the paths are sorted before they
    // are compared.
    std::sort(created.begin(), created.end());
    EXPECT_EQ(created, (std::vector<std::filesystem::path>{destination / "Calls.sqlite", destination / "Empty.sqlite"}));

    const auto calls = rowsOf(destination / "Calls.sqlite");
    ASSERT_EQ(calls.size(), 1u);
    // The number comes back as text because data columns are TEXT. Bytes and NULL are not
    // converted by such a column and stay what they were.
    EXPECT_EQ(calls[0].at("seconds"), text("42"));
    EXPECT_EQ(calls[0].at("raw"), SQLiteValue(Blob{0x00, 0xff}));
    EXPECT_EQ(calls[0].at("gone"), SQLiteValue());
    EXPECT_EQ(calls[0].at("Bookmarked"), integer(0));
    // The table has no rows, so loading it would give no headings; its columns are asked from
    // SQLite directly.
    SQLite::Database empty((destination / "Empty.sqlite").string());
    SQLite::Statement columns(empty, "SELECT name FROM pragma_table_info('Empty')");
    std::vector<std::string> names;
    while (columns.executeStep())
        names.push_back(columns.getColumn(0).getString());
    // The source's column "a" is not carried over when there are no rows, which leaves the record
    // number and the two fixed columns.
    EXPECT_EQ(names, (std::vector<std::string>{"Record No.", "Bookmarked", "Note"}));

    const auto log = testing::capturedLog();
    EXPECT_NE(log.find("STARTING SQLITE -> UPDATED-SQLITE"), std::string::npos);
    // A file that fails is reported by name with its reason, and the remaining files are still
    // converted.
    EXPECT_NE(log.find("❌ Failed to update DB Misnamed.sqlite: no such table: Misnamed"), std::string::npos);
    EXPECT_NE(log.find("❌ Failed to create updated DB for: Noted.sqlite"), std::string::npos);
    EXPECT_NE(log.find("❌ Failed to update DB Endless.sqlite: \"Endless\" is a view; only tables are read"),
              std::string::npos);
    EXPECT_NE(log.find("❌ Failed to update DB Indexed.sqlite: \"Indexed\" is a virtual table; only tables are read"),
              std::string::npos);
    EXPECT_NE(log.find("❌ Failed to update DB Looping.sqlite: its page 2 is reached twice from its tables"),
              std::string::npos);
    EXPECT_NE(log.find("✅ Created updated DB: Calls.sqlite from Calls.sqlite"), std::string::npos);
    EXPECT_NE(log.find("🏁 SQLITE -> UPDATED-SQLITE Done"), std::string::npos);

    // The path leads to the test's own folder, which holds subfolders but no database. That is
    // logged and gives an empty list, while a folder that does not exist throws.
    EXPECT_TRUE(service_.createUpdatedSQLiteDBsFromSQLites(destination / "..", destination).get().empty());
    EXPECT_NE(testing::capturedLog().find("No .sqlite files found in directory: "), std::string::npos);
    EXPECT_THROW(service_.createUpdatedSQLiteDBsFromSQLites(folder_ / "absent", destination).get(),
                 std::filesystem::filesystem_error);
}

// Result databases are evidence: a rebuild finds every row, those still only in
// a WAL included, reads past a hot journal as SQLite would, refuses a FIFO
// without waiting, and leaves the source folder byte for byte as it was.
TEST_F(DatabaseServiceTest, RebuildingFromResultDatabasesLeavesTheirFolderUntouched)
{
    using testing::SourceState;
    const auto source = folder_ / "results";
    const auto destination = folder_ / "case";
    std::filesystem::create_directories(source);
    struct Case {
        std::string name;
        SourceState state;
        std::set<std::string> companions;
        std::vector<std::string> rows;
    };
    // For each state, the side files that must lie beside the database and the rows a reader must
    // see. The clean one has both rows in the main file already; the hot journal undoes the second
    // one.
    const std::vector<Case> cases{
        {"Pending", SourceState::walNotCheckpointed, {"-wal"}, {"committed", "only in the WAL"}},
        {"Shared", SourceState::walWithSharedMemory, {"-wal", "-shm"}, {"committed", "only in the WAL"}},
        {"Clean", SourceState::cleanWal, {}, {"committed", "only in the WAL"}},
        {"Crashed", SourceState::hotJournal, {"-journal"}, {"committed"}},
    };
    for (const auto& item : cases)
        testing::writeSourceDatabase(source / (item.name + ".sqlite"), item.state,
                                     "CREATE TABLE \"" + item.name + "\" (value TEXT);"
                                     "INSERT INTO \"" + item.name + "\" VALUES ('committed');",
                                     "INSERT INTO \"" + item.name + "\" VALUES ('only in the WAL');");
    const auto fifo = source / "x.sqlite";
    // Opening a FIFO for reading normally blocks until something writes to it, so a rebuild that
    // simply opens this entry would hang.
    testing::makeNamedPipe(fifo);
    // Taken after the last source file is made and before the rebuild, so the difference would be
    // the rebuild's doing.
    const auto before = testing::folderContents(source);
    // Makes sure that each source really is in its state. If a "-wal" or "-journal" were missing,
    // the comparison below would prove nothing about it.
    for (const auto& item : cases)
        for (const std::string suffix : {"-wal", "-shm", "-journal"})
            ASSERT_EQ(before.count(item.name + ".sqlite" + suffix), item.companions.count(suffix))
                << item.name << suffix;

    auto call = service_.createUpdatedSQLiteDBsFromSQLites(source, destination);
    // Waits with a limit, so that a blocked rebuild becomes a failed test and not a hanging one.
    ASSERT_TRUE(testing::readyWithin(call, fifo, std::chrono::seconds(20))) << "the FIFO blocked the rebuild";
    EXPECT_EQ(call.get().size(), cases.size());

    // Compared before the results are read, and those reads touch only the destination.
    EXPECT_EQ(testing::folderContents(source), before);
    for (const auto& item : cases) {
        std::vector<std::string> values;
        // std::get throws unless the value is text, so a NULL cannot pass unseen.
        for (const auto& row : rowsOf(destination / (item.name + ".sqlite")))
            values.push_back(std::get<std::string>(row.at("value")));
        EXPECT_EQ(values, item.rows) << item.name;
    }
    EXPECT_NE(testing::capturedLog().find("❌ Failed to update DB x.sqlite: "), std::string::npos);
}

// Updated databases written into the folder they are read from would replace
// their sources: each such table is refused before anything is opened, through
// the folder's own path or through a link to it.
TEST_F(DatabaseServiceTest, RebuildingIntoTheSourceFolderRefusesEveryTableAndChangesNothing)
{
    const auto source = folder_ / "results";
    std::filesystem::create_directories(source);
    // Both sources keep a row in a WAL. Opening such a database normally can change its side
    // files, so even an attempt at reading would show.
    testing::writeSourceDatabase(source / "Pending.sqlite", testing::SourceState::walNotCheckpointed,
                                 "CREATE TABLE \"Pending\" (value TEXT); INSERT INTO \"Pending\" VALUES ('a');",
                                 "INSERT INTO \"Pending\" VALUES ('b');");
    testing::writeSourceDatabase(source / "Shared.sqlite", testing::SourceState::walWithSharedMemory,
                                 "CREATE TABLE \"Shared\" (value TEXT); INSERT INTO \"Shared\" VALUES ('a');",
                                 "INSERT INTO \"Shared\" VALUES ('b');");
    const auto link = folder_ / "link";
    std::filesystem::create_directory_symlink(source, link);
    const auto before = testing::folderContents(source);

    // The same folder under three spellings: a comparison of the path texts would recognise only
    // the first.
    for (const auto& destination : {source, link, source / "." }) {
        EXPECT_TRUE(service_.createUpdatedSQLiteDBsFromSQLites(source, destination).get().empty()) << destination;
        EXPECT_EQ(testing::folderContents(source), before) << destination;
        const auto log = testing::capturedLog();
        // The refusal is logged once per database and names its destination as the reason.
        for (const std::string name : {"Pending.sqlite", "Shared.sqlite"})
            EXPECT_NE(log.find("❌ Failed to update DB " + name + ": its destination "), std::string::npos)
                << destination << " " << name;
    }
}

TEST_F(DatabaseServiceTest, CSVFoldersBecomeCaseDatabases)
{
    const auto source = folder_ / "csv";
    std::filesystem::create_directories(source);
    // Covers several rules at once: the underscore in a heading becomes a space, a doubled quote
    // inside quotes stands for one, a comma or line break inside quotes belongs to the value, and
    // "too,few" has two fields where three are needed.
    std::ofstream(source / "Results.CSV") << "first_name,\"He said \"\"hi\"\"; x\",Größe\n"
                                             "Ann,\"a, b\",1\n"
                                             "too,few\n"
                                             "Bo,\"line\nbreak\",2\n";
    // The quote is never closed, so this file cannot be read to its end.
    std::ofstream(source / "Broken.csv") << "a,b\n\"open,1\n";
    std::ofstream(source / "notes.txt") << "a,b\n1,2\n";
    const auto destination = folder_ / "case";
    // The conversion does not make this folder itself; a later call with a folder that does not
    // exist fails for its file.
    std::filesystem::create_directories(destination);

    const auto created = service_.createSQLiteDBsFromCSVs(source, destination).get();
    ASSERT_EQ(created, (std::vector<std::filesystem::path>{destination / "Results.sqlite"}));
    auto rows = rowsOf(created[0]);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("first name"), text("Ann"));
    EXPECT_EQ(rows[0].at("He said \"hi\"; x"), text("a, b"));
    EXPECT_EQ(rows[1].at("Größe"), text("2"));
    EXPECT_EQ(rows[1].at("Record No."), integer(2)); // the short record is skipped, numbers stay consecutive
    EXPECT_EQ(rows[1].at("Note"), text(""));
    // Databases made from CSV files get the bookmark and note columns but no tag column.
    EXPECT_EQ(rows[1].count("Tag/s"), 0u);
    // The line break stayed inside the value, so the text after it is found in the same row.
    const auto found = service_.searchRows({{created[0], "Results"}}, "break").get();
    EXPECT_EQ(found.at("Results").size(), 1u);
    auto log = testing::capturedLog();
    EXPECT_NE(log.find("STARTING CSV -> SQLITE"), std::string::npos);
    EXPECT_NE(log.find("✅ Created DB: Results.sqlite"), std::string::npos);
    EXPECT_NE(log.find("❌ Failed to convert Broken.csv to SQLITE-DB: "), std::string::npos);
    EXPECT_NE(log.find("🏁 DB Creation Done"), std::string::npos);

    // Converting again appends the rows with new record numbers.
    service_.convertCSVToSQLite(source / "Results.CSV", created[0]).get();
    rows = rowsOf(created[0]);
    // The two usable records are added again as numbers 3 and 4; existing rows are neither
    // replaced nor compared.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[3].at("Record No."), integer(4));
    EXPECT_EQ(rows[3].at("first name"), text("Bo"));

    try {
        // The single conversion throws for a file that is not there, whereas the folder calls log
        // a failure and go on.
        service_.convertCSVToSQLite(source / "absent.csv", created[0]).get();
        FAIL();
    } catch (const FileServiceError& error) {
        EXPECT_EQ(error.domain(), "CSVParser");
        EXPECT_EQ(error.code(), 1);
    }
    // This folder holds databases and no CSV files, so there is nothing to convert.
    EXPECT_TRUE(service_.createSQLiteDBsFromCSVs(destination, destination).get().empty());
    EXPECT_TRUE(service_.createSQLiteDBsFromCSVs(source, folder_ / "no folder").get().empty());
    EXPECT_NE(testing::capturedLog().find("❌ Failed to convert Results.CSV to SQLITE-DB: "), std::string::npos);
}

// A folder of hostile and broken CSV files beside a good one: the call returns,
// each bad file is reported, the good one is converted, and no failed
// conversion leaves a file behind or changes a database that was there before.
TEST_F(DatabaseServiceTest, BadCSVFilesFailAloneAndLeaveNothingBehind)
{
    const auto source = folder_ / "hostile";
    const auto destination = folder_ / "converted";
    std::filesystem::create_directories(source);
    std::filesystem::create_directories(destination);
    const auto fifo = source / "x.csv";
    testing::makeNamedPipe(fifo);
    // Counts from 0 to 2000 inclusive and so makes 2001 columns, one more than SQLite's default
    // limit of 2000.
    std::string wide;
    for (int column = 0; column <= 2000; ++column)
        wide += (column ? ",c" : "c") + std::to_string(column);
    struct BadFile {
        std::string name;
        std::string content;
    };
    // Each file fails for a reason of its own and at another stage. The one with a NUL gives its
    // length of 10 bytes, because a string made from the bare literal would end at the NUL.
    const std::vector<BadFile> badFiles{
        {"Duplicate.csv", "a,a\n1,2\n"},
        {"Wide.csv", wide + "\n"},                           // more columns than SQLite allows
        {"sqlite_stat9.csv", "a\n1\n"},                     // a table name SQLite keeps for itself
        {"Nul.csv", std::string("a\0b,c\n1,2\n", 10)},      // a NUL in a header
        {"Unclosed.csv", "a,b\n1,2\n\"open,3\n"},          // fails after rows were written
        {"Existing.csv", "a,b\n3,4\nbad \xFF,5\n"},         // fails on a database that exists
    };
    for (const auto& [name, content] : badFiles)
        testing::putFile(source / name, content);
    testing::putFile(source / "Good.csv", "a,b\n1,2\n");
    testing::putFile(folder_ / "earlier" / "Existing.csv", "a,b\n1,2\n");
    // Builds the earlier database from a good file of the same name, so the bad "Existing.csv"
    // meets a destination with data in it.
    service_.convertCSVToSQLite(folder_ / "earlier" / "Existing.csv", destination / "Existing.sqlite").get();
    // Kept as bytes, so that even a change that leaves the rows alike would be noticed.
    const auto existingBefore = testing::contentOf(destination / "Existing.sqlite");

    auto call = service_.createSQLiteDBsFromCSVs(source, destination);
    ASSERT_TRUE(testing::readyWithin(call, fifo, std::chrono::seconds(20))) << "the FIFO blocked the conversion";
    // Only the good file is reported as created, although "Existing.sqlite" lies in the folder as
    // well.
    EXPECT_EQ(call.get(), (std::vector<std::filesystem::path>{destination / "Good.sqlite"}));

    EXPECT_EQ(rowsOf(destination / "Good.sqlite").size(), 1u);
    EXPECT_EQ(testing::contentOf(destination / "Existing.sqlite"), existingBefore);
    // The names found must be exactly the two databases. A journal or a half-made file from a
    // failed conversion would be an extra name.
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(destination)) {
        left.insert(entry.path().filename().string());
        EXPECT_GT(entry.file_size(), 0u) << entry.path();
    }
    EXPECT_EQ(left, (std::set<std::string>{"Existing.sqlite", "Good.sqlite"}));
    const auto log = testing::capturedLog();
    EXPECT_NE(log.find("❌ Failed to convert x.csv to SQLITE-DB: Unable to open file at " + fifo.string() +
                       ": not a regular file"),
              std::string::npos);
    for (const auto& bad : badFiles)
        EXPECT_NE(log.find("❌ Failed to convert " + bad.name + " to SQLITE-DB: "), std::string::npos) << bad.name;

    // The single conversion follows the same rule.
    EXPECT_THROW(service_.convertCSVToSQLite(source / "Unclosed.csv", destination / "Unclosed.sqlite").get(),
                 CSVReaderError);
    // The record "1,2" came before the unclosed quote. A file that the call itself created is
    // removed again when it fails.
    EXPECT_FALSE(std::filesystem::exists(destination / "Unclosed.sqlite"));
}

// Records whose field count differs from the header's are left out, and one
// warning names how many and the lines on which the first five start, also
// after quoted fields that span lines.
TEST_F(DatabaseServiceTest, SkippedCSVRecordsAreCountedInOneWarning)
{
    const auto csv = testing::putFile(folder_ / "Skips.csv", "h1,h2\r\n"
                                                             "a,\"x\r\ny\"\r\n" // lines 2-3
                                                             "short\r\n"
                                                             "1,2,3\r\n"
                                                             "b,c\r\n"
                                                             "\r\n"
                                                             "\"q\nq\",1,2\r\n" // lines 8-9
                                                             "d,e\r\n"
                                                             "x\r\n"
                                                             "y\r\n"
                                                             "f,g");
    const auto dbURL = folder_ / "Skips.sqlite";
    service_.convertCSVToSQLite(csv, dbURL).get();

    std::vector<std::string> stored;
    for (const auto& row : rowsOf(dbURL))
        stored.push_back(std::get<std::string>(row.at("h1")));
    EXPECT_EQ(stored, (std::vector<std::string>{"a", "b", "d", "f"}));
    const auto log = testing::capturedLog();
    const std::string warning = "⚠️ Skips.csv: skipped 6 record(s) whose number of fields differs from the "
                                "header's 2; the first start on line(s) 4, 5, 7, 8, 11";
    const auto at = log.find(warning);
    ASSERT_NE(at, std::string::npos) << log;
    // Searches on from just behind the first hit, so a second warning would be found.
    EXPECT_EQ(log.find(warning, at + 1), std::string::npos); // one warning for the file
    EXPECT_EQ(log.find("⚠️ Good.csv: skipped"), std::string::npos);
}

// An empty line that ends a file is no skipped record; one that others follow is.
TEST_F(DatabaseServiceTest, AnEmptyLineThatEndsTheFileIsNoSkippedRecord)
{
    struct Case {
        const char* name;
        std::string content;
        std::vector<std::string> stored;
        std::string warning; // "" for none
    };
    const std::vector<Case> cases{
        {"EndsWithLF", "h1,h2\na,b\n\n", {"a"}, ""},
        {"EndsWithCRLF", "h1,h2\r\na,b\r\n\r\n", {"a"}, ""},
        {"EmptyLineInside", "h1,h2\na,b\n\nc,d\n\n", {"a", "c"}, "skipped 1 record(s) whose number of fields "
                                                              "differs from the header's 2; the first start on line(s) 3"},
        {"TwoEmptyLinesAtTheEnd", "h1,h2\na,b\n\n\n", {"a"}, "skipped 1 record(s) whose number of fields "
                                                            "differs from the header's 2; the first start on line(s) 3"},
        {"OneColumn", "h1\na\n\n", {"a", ""}, ""},
    };
    for (const auto& item : cases) {
        const auto csv = testing::putFile(folder_ / (std::string(item.name) + ".csv"), item.content);
        const auto dbURL = folder_ / (std::string(item.name) + ".sqlite");
        service_.convertCSVToSQLite(csv, dbURL).get();
        std::vector<std::string> stored;
        // The empty line of the one-column file must come back as empty text: std::get would throw
        // on NULL.
        for (const auto& row : rowsOf(dbURL))
            stored.push_back(std::get<std::string>(row.at("h1")));
        EXPECT_EQ(stored, item.stored) << item.name;
        const auto log = testing::capturedLog();
        // The file's name is part of the searched text, so a warning is tied to the case it
        // belongs to.
        const auto warning = log.find("⚠️ " + std::string(item.name) + ".csv: skipped");
        if (item.warning.empty())
            EXPECT_EQ(warning, std::string::npos) << item.name << "\n" << log;
        else
            EXPECT_NE(log.find("⚠️ " + std::string(item.name) + ".csv: " + item.warning), std::string::npos)
                << item.name << "\n" << log;
    }
}

} // namespace
} // namespace quarn
