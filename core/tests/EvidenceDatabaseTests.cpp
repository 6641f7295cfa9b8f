#include "core/Utils/EvidenceDatabase.h"

#include "core/Utils/DatabasePageWalk.h"

#include "testing/FileContent.h"
#include "testing/SQLitePages.h"
#include "testing/TemporaryDirectory.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quarn {
namespace {

namespace fs = std::filesystem;
namespace pages = testing::sqlitepages;
using pages::interiorCell;
using pages::kTableInterior;
using pages::kTableLeaf;
using pages::page;

std::string rowsOf(const EvidenceDatabase& database, const std::string& table)
{
    SQLite::Statement select = database.prepare("SELECT count(*) || ' rows, ' || total(x) FROM " + table);
    select.executeStep();
    return select.getColumn(0).getString();
}

struct TreeCase {
    const char* name;
    std::function<std::string()> file;
    std::uint32_t page; // the page reached twice
    // Its companion ("-wal" or "-journal") and what that holds, if any.
    std::string companion = {};
    std::function<std::string()> companionContent = {};
};

// A database whose trees reach a page twice gives that page's rows again for
// each way to it, or without end: it is refused as it opens, naming the
// page, before any row is read, and its file is left as it was.
TEST(EvidenceDatabaseTest, ADatabaseWhoseTreesReachAPageTwiceIsRefusedAsItOpens)
{
    const std::string createTable = "CREATE TABLE t(x)";
    const std::string leaf = pages::fullLeaf();
    // A value of 70 000 bytes keeps 8 199 in its cell; the rest fills one
    // overflow page of 65 532, or three when it is 200 000 long.
    const auto valueCell = [](std::int64_t rowid, std::uint32_t size, std::uint32_t overflow) {
        return pages::leafCellWithOverflow(rowid, size, 8199, overflow);
    };
    const std::string overflowPage = pages::bigEndian(0, 4) + std::string(pages::kPageSize - 4, 'y');
    const std::vector<TreeCase> cases = {
        {"a leaf that every cell of the root points at",
         [&] { return pages::tableReachingOnePageAgain("t", createTable, 2); }, 3},
        {"an interior page that every cell of the root points at, and a leaf every cell of it",
         [&] { return pages::tableReachingOnePageAgain("t", createTable, 3); }, 3},
        {"a page that is its own child",
         [&] { return pages::databaseFile({pages::schemaPage("t", createTable, 2),
                                           page(kTableInterior, {interiorCell(3, 10)}, 2)}); }, 2},
        {"a page that is its own grandchild",
         [&] { return pages::databaseFile({pages::schemaPage("t", createTable, 2),
                                           page(kTableInterior, {interiorCell(3, 10)}, 4),
                                           page(kTableInterior, {interiorCell(2, 10)}, 5), leaf, leaf}); }, 2},
        {"an overflow page that two values share",
         [&] { return pages::databaseFile({pages::schemaPage("t", createTable, 2),
                                           page(kTableLeaf, {valueCell(1, 70000, 3), valueCell(2, 70000, 3)}),
                                           overflowPage}); }, 3},
        {"an overflow chain that loops",
         [&] {
             const std::string looping = pages::bigEndian(3, 4) + std::string(pages::kPageSize - 4, 'y');
             return pages::databaseFile({pages::schemaPage("t", createTable, 2),
                                         page(kTableLeaf, {valueCell(1, 200000, 3)}), looping});
         }, 3},
        {"a schema whose root points at its one leaf again and again, read as the database opens",
         [&] {
             return pages::databaseFile(
                 {page(kTableInterior, {interiorCell(2, 1)}, 2, true, true),
                  page(kTableLeaf, {pages::leafCell(1, pages::record({pages::text("table"), pages::text("t"),
                                                                      pages::text("t"), pages::integer(3),
                                                                      pages::text("CREATE TABLE IF NOT EXISTS t(x)")}))}),
                  leaf});
         }, 2},
        {"the statistics' tree, which SQLite reads as it loads the schema, reaching its leaf again",
         [&] { return pages::statisticsReachingOnePageAgain("t", createTable, pages::record({pages::integer(1)}), 2); },
         4},
        {"a tree whose root the schema gives as text",
         [&] {
             return pages::databaseFile(
                 {page(kTableLeaf, {pages::leafCell(1, pages::record({pages::text("table"), pages::text("t"),
                                                                      pages::text("t"), pages::text("0002"),
                                                                      pages::text(createTable)}))}, 0, true),
                  page(kTableInterior, {interiorCell(3, 9000)}, 3, false, true), leaf});
         }, 3},
        {"a table whose root is the schema's own page",
         [&] { return pages::databaseFile({pages::schemaPage("t", createTable, 1)}); }, 1},
        {"a tree that only the WAL's pages give",
         [&] {
             return pages::databaseFile({pages::schemaPage("t", createTable, 2), page(kTableLeaf, {})}, true);
         }, 3, "-wal",
         [&] {
             return pages::walFile(pages::databaseFile(
                 {pages::schemaPage("t", createTable, 2),
                  page(kTableInterior, {interiorCell(3, 9000)}, 3, false, true), leaf}, true));
         }},
        {"a tree that rolling a hot journal back gives",
         [&] { return pages::databaseFile({pages::schemaPage("t", createTable, 2), page(kTableLeaf, {}), leaf}); },
         3, "-journal",
         [&] { return pages::hotJournalFile(pages::tableReachingOnePageAgain("t", createTable, 2)); }},
    };
    const testing::TemporaryDirectory folder;
    for (const TreeCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const fs::path source = folder / "hostile.sqlite";
        const std::string content = testCase.file();
        testing::putFile(source, content);
        for (const char* suffix : {"-wal", "-journal"})
            fs::remove(source.string() + suffix);
        const fs::path companion = source.string() + testCase.companion;
        const std::string companionContent = testCase.companionContent ? testCase.companionContent() : std::string();
        if (testCase.companionContent)
            testing::putFile(companion, companionContent);

        try {
            const EvidenceDatabase database{EvidenceDatabaseCopy(source)};
            ADD_FAILURE() << "opened"; // its rows are not read: they may never end
        } catch (const SQLite::Exception& refused) {
            EXPECT_EQ(std::string(refused.what()),
                      "its page " + std::to_string(testCase.page) + " is reached twice from its tables (a page held "
                      "twice or a loop of pages), so their rows would repeat; it is not read");
        }
        EXPECT_EQ(testing::contentOf(source), content);
        if (testCase.companionContent) {
            EXPECT_EQ(testing::contentOf(companion), companionContent);
        }
    }
}

// Patches `bytes` into the file at `offset`.
void patch(const fs::path& file, std::size_t offset, const std::string& bytes)
{
    std::string content = testing::contentOf(file);
    content.replace(offset, bytes.size(), bytes);
    testing::putFile(file, content);
}

std::uint32_t headerValue(const fs::path& file, std::size_t offset)
{
    const std::string content = testing::contentOf(file);
    std::uint32_t value = 0;
    for (std::size_t index = offset; index < offset + 4; ++index)
        value = (value << 8) | static_cast<unsigned char>(content[index]);
    return value;
}

// Writes a new database `file` with the SQL, in pages of `pageSize` bytes
// each of which keeps `reservedBytes` at its end.
void writeDatabase(const fs::path& file, int pageSize, int reservedBytes, const std::string& sql)
{
    fs::remove(file);
    SQLite::Database database(file.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    database.exec("PRAGMA page_size = " + std::to_string(pageSize));
    if (sqlite3_file_control(database.getHandle(), "main", SQLITE_FCNTL_RESERVE_BYTES, &reservedBytes) != SQLITE_OK)
        throw std::runtime_error("cannot reserve bytes in each page");
    database.exec(sql);
}

struct HarmlessCase {
    const char* name;
    std::function<void(const fs::path&)> spoil;
    std::string finding; // what quick_check says of it
};

// Evidence often holds what an integrity check finds harmless for reading:
// pages no tree uses, a freelist whose count is wrong, a free page that a
// table also holds. Such a database is read as any other.
TEST(EvidenceDatabaseTest, ADatabaseWithFindingsHarmlessToReadingIsRead)
{
    const std::vector<HarmlessCase> cases = {
        {"pages no tree uses",
         [](const fs::path& file) {
             testing::putFile(file, testing::contentOf(file) + std::string(2 * 4096, '\0'));
             patch(file, 28, pages::bigEndian(headerValue(file, 28) + 2, 4));
         }, "is never used"},
        {"a freelist whose count is wrong",
         [](const fs::path& file) { patch(file, 36, pages::bigEndian(headerValue(file, 36) + 1, 4)); },
         "freelist: size is"},
        {"a free page that the table holds too",
         [](const fs::path& file) {
             const std::uint32_t trunk = headerValue(file, 32);
             patch(file, (trunk - 1) * 4096 + 8, pages::bigEndian(2, 4)); // its first free page: t's root
         }, "2nd reference to page 2"},
    };
    const testing::TemporaryDirectory folder;
    for (const HarmlessCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const fs::path source = folder / "harmless.sqlite";
        writeDatabase(source, 4096, 0,
                      "CREATE TABLE t(x); INSERT INTO t VALUES (1), (2), (3); CREATE TABLE dropped(x);"
                      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20) "
                      "INSERT INTO dropped SELECT randomblob(1000) FROM n; DROP TABLE dropped");
        testCase.spoil(source);
        {
            SQLite::Database checked(source.string(), SQLite::OPEN_READONLY);
            const std::string findings = checked.execAndGet("PRAGMA quick_check").getString();
            ASSERT_NE(findings.find(testCase.finding), std::string::npos) << findings;
        }

        const EvidenceDatabase database{EvidenceDatabaseCopy(source)};

        EXPECT_EQ(rowsOf(database, "t"), "3 rows, 6.0");
    }
}

struct LayoutCase {
    const char* name;
    int pageSize;
    int reservedBytes; // at the end of each page
    std::string schema; // of the tables "t" (with its column x) and "keyed"
};

// The pages of a tree's walk, those not reached in `pages`.
std::vector<std::uint32_t> pagesNotReached(DatabasePageWalk& walk, const std::vector<std::uint32_t>& pages)
{
    std::vector<std::uint32_t> missed;
    for (const std::uint32_t page : pages)
        if (walk.pageReachedTwice(page) != page)
            missed.push_back(page);
    return missed;
}

// Every layout SQLite writes reads as before: small and large pages, bytes
// each page reserves, pointer-map pages, rows and keys long enough to
// overflow in tables, indexes and tables without rowids, free pages, the
// statistics ANALYZE writes, UTF-16 and rows of the schema longer than a
// page. The walk takes the same roots from the schema's rows as SQLite, and
// reaches every page that SQLite's own list of pages (dbstat) gives a tree,
// and none twice.
TEST(EvidenceDatabaseTest, SoundDatabasesOfEveryLayoutAreRead)
{
    const std::string rows =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
        "INSERT INTO t SELECT i, zeroblob(i % 2500), printf('%.*c', i % 900, 'k') FROM n;"
        "INSERT INTO keyed SELECT key || x, value FROM t; DELETE FROM t WHERE x % 7 = 0; ANALYZE;";
    const std::string longName = std::string(3000, 'n');
    const std::vector<LayoutCase> cases = {
        {"small pages", 512, 0,
         "CREATE TABLE t(x, value, key); CREATE INDEX tk ON t(key);"
         "CREATE TABLE keyed(key TEXT PRIMARY KEY, value) WITHOUT ROWID;"},
        {"large pages and reserved bytes", 65536, 40,
         "CREATE TABLE t(x INTEGER PRIMARY KEY, value, key); CREATE INDEX tk ON t(key);"
         "CREATE TABLE keyed(key TEXT PRIMARY KEY, value);"},
        {"pointer maps", 1024, 0,
         "PRAGMA auto_vacuum = FULL; CREATE TABLE t(x, value, key); CREATE INDEX tk ON t(key, value);"
         "CREATE TABLE keyed(key TEXT PRIMARY KEY, value) WITHOUT ROWID;"},
        {"UTF-16 and names longer than a page", 512, 0,
         "PRAGMA encoding = 'UTF-16be'; CREATE TABLE t(x, value, key); CREATE INDEX " + longName + " ON t(key);"
         "CREATE TABLE keyed(key TEXT PRIMARY KEY, value) WITHOUT ROWID; CREATE TABLE " + longName
         + "2(a); CREATE INDEX " + longName + "3 ON " + longName + "2(a);"},
    };
    const testing::TemporaryDirectory folder;
    for (const LayoutCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const fs::path source = folder / "sound.sqlite";
        writeDatabase(source, testCase.pageSize, testCase.reservedBytes, testCase.schema + rows);
        ASSERT_EQ(static_cast<unsigned char>(testing::contentOf(source).at(20)), testCase.reservedBytes);
        std::vector<std::uint32_t> roots;
        std::vector<std::uint32_t> treePages;
        {
            SQLite::Database database(source.string(), SQLite::OPEN_READONLY);
            ASSERT_EQ(database.execAndGet("PRAGMA quick_check").getString(), "ok");
            for (SQLite::Statement root(database, "SELECT rootpage FROM sqlite_schema WHERE rootpage > 0 "
                                                  "ORDER BY rootpage");
                 root.executeStep();)
                roots.push_back(static_cast<std::uint32_t>(root.getColumn(0).getInt64()));
            for (SQLite::Statement page(database, "SELECT pageno FROM dbstat"); page.executeStep();)
                treePages.push_back(static_cast<std::uint32_t>(page.getColumn(0).getInt64()));
        }
        DatabasePageWalk walk(source);
        EXPECT_EQ(walk.pageReachedTwiceInAnyTree(), std::nullopt);
        std::vector<std::uint32_t> walkRoots = walk.schemaRoots();
        std::sort(walkRoots.begin(), walkRoots.end());
        EXPECT_EQ(walkRoots, roots);
        EXPECT_GT(treePages.size(), 100U);
        EXPECT_EQ(pagesNotReached(walk, treePages), std::vector<std::uint32_t>{});

        const EvidenceDatabase database{EvidenceDatabaseCopy(source)};

        EXPECT_EQ(rowsOf(database, "t"), "2572 rows, 3858858.0");
        SQLite::Statement keyed = database.prepare("SELECT count(*) FROM keyed");
        ASSERT_TRUE(keyed.executeStep());
        EXPECT_EQ(keyed.getColumn(0).getInt(), 3000);
    }
}

} // namespace
} // namespace quarn
