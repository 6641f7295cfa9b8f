#include "core/Utils/EvidenceDatabase.h"

#include "core/Utils/DatabasePageWalk.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <utility>

namespace quarn {
namespace {

void configure(sqlite3* database, int option, int value)
{
    if (const int result = sqlite3_db_config(database, option, value, nullptr); result != SQLITE_OK)
        throw SQLite::Exception("Cannot configure the connection to evidence", result);
}

// The names a statement being prepared reads: its tables and views, and
// when `contexts` is set also the view or subquery each read comes through.
struct ReadNames {
    bool contexts = false;
    std::set<std::string> names;
};

int noteReadNames(void* read, int action, const char* table, const char*, const char* database, const char* context)
{
    ReadNames& noted = *static_cast<ReadNames*>(read);
    try {
        if (action == SQLITE_READ && table != nullptr && (database == nullptr || std::strcmp(database, "main") == 0))
            noted.names.insert(table);
        if (noted.contexts && context != nullptr)
            noted.names.insert(context);
        return SQLITE_OK;
    } catch (...) {
        return SQLITE_DENY;
    }
}

SQLite::Statement prepareNotingReads(const SQLite::Database& database, const std::string& sql, ReadNames& read)
{
    sqlite3* const handle = database.getHandle();
    sqlite3_set_authorizer(handle, noteReadNames, &read);
    try {
        SQLite::Statement statement(database, sql);
        sqlite3_set_authorizer(handle, nullptr, nullptr);
        return statement;
    } catch (...) {
        sqlite3_set_authorizer(handle, nullptr, nullptr);
        throw;
    }
}

// Throws NotATableError naming the first of the names that is a view, a
// table without pages of its own (a virtual one), or a table with a virtual
// generated column, whose expression runs on every read of a row and may
// compute without bound. A stored generated column is computed as its row
// is written and read as any other.
void refuseAnythingButTables(const SQLite::Database& database, const std::set<std::string>& names)
{
    SQLite::Statement kind(database, "SELECT type FROM main.sqlite_schema WHERE name = ?1 COLLATE NOCASE "
                                     "AND (type = 'view' OR (type = 'table' AND coalesce(rootpage, 0) = 0))");
    constexpr int virtualGeneratedColumn = 2; // table_xinfo's "hidden"; 3 is a stored one
    SQLite::Statement computed(database, "SELECT name FROM pragma_table_xinfo(?1, 'main') WHERE hidden = ?2 LIMIT 1");
    computed.bind(2, virtualGeneratedColumn);
    for (const std::string& name : names) {
        kind.bind(1, name);
        if (kind.executeStep()) {
            const bool view = kind.getColumn(0).getString() == "view";
            throw NotATableError("\"" + name + "\" is " + (view ? "a view" : "a virtual table")
                                 + "; only tables are read");
        }
        kind.reset();
        computed.bind(1, name);
        if (computed.executeStep())
            throw NotATableError("\"" + name + "\" computes its column \"" + computed.getColumn(0).getString()
                                 + "\" on every read; only tables of stored columns are read");
        computed.reset();
    }
}

// Views switched on for one preparation that is never run.
class ViewsForPreparing {
public:
    explicit ViewsForPreparing(sqlite3* database) : database_(database)
    {
        configure(database_, SQLITE_DBCONFIG_ENABLE_VIEW, 1);
    }
    ~ViewsForPreparing() { sqlite3_db_config(database_, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr); }
    ViewsForPreparing(const ViewsForPreparing&) = delete;
    ViewsForPreparing& operator=(const ViewsForPreparing&) = delete;

private:
    sqlite3* database_;
};

// With views off, a statement that reaches one fails in words that need not
// name it. Prepared once more with views on, and never run, it tells whether
// a view is why, and which: throws NotATableError then.
void refuseTheViewsItReaches(const SQLite::Database& database, const std::string& sql)
{
    ReadNames reached{.contexts = true, .names = {}};
    try {
        const ViewsForPreparing views(database.getHandle());
        prepareNotingReads(database, sql, reached);
    } catch (const SQLite::Exception&) {
        return; // it fails for another reason
    }
    refuseAnythingButTables(database, reached.names);
    throw NotATableError("it reads a view; only tables are read");
}

// Throws SQLite::Exception when the database's trees reach one of its pages
// twice, before any row is read: SQLite would give that page's rows again for
// each way to it. Nothing here loads the schema, whose load reads the
// schema's rows and every row of the statistics tables (sqlite_stat1 and,
// in other builds, sqlite_stat4): the walk takes each tree's root from the
// schema's rows in the file itself. It reads the file, so the copy's file
// must first hold every page SQLite reads: reading a header value rolls a
// hot journal back, and the WAL is checkpointed into the file; neither
// loads the schema. (The walk's descriptor, as it closes, drops the locks
// SQLite holds on the file: no other process opens this private copy.)
void refusePagesReachedTwice(const SQLite::Database& database, const std::filesystem::path& file)
{
    sqlite3* const handle = database.getHandle();
    SQLite::Statement(database, "PRAGMA main.schema_version").executeStep();
    if (const int result = sqlite3_wal_checkpoint_v2(handle, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        result != SQLITE_OK)
        throw SQLite::Exception(handle, result);
    if (const auto twice = DatabasePageWalk(file).pageReachedTwiceInAnyTree())
        throw SQLite::Exception("its page " + std::to_string(*twice) + " is reached twice from its tables (a page "
                                "held twice or a loop of pages), so their rows would repeat; it is not read",
                                SQLITE_CORRUPT);
}

} // namespace

EvidenceDatabase::EvidenceDatabase(EvidenceDatabaseCopy copy)
    : copy_(std::move(copy))
    , database_(copy_.file().string(), SQLite::OPEN_READWRITE)
{
    sqlite3* const handle = database_.getHandle();
    configure(handle, SQLITE_DBCONFIG_DEFENSIVE, 1);
    configure(handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0);
    configure(handle, SQLITE_DBCONFIG_ENABLE_VIEW, 0);
    refusePagesReachedTwice(database_, copy_.file());
}

SQLite::Statement EvidenceDatabase::prepare(const std::string& sql) const
{
    ReadNames read;
    std::optional<SQLite::Statement> statement;
    try {
        statement.emplace(prepareNotingReads(database_, sql, read));
    } catch (const SQLite::Exception&) {
        refuseTheViewsItReaches(database_, sql);
        throw;
    }
    refuseAnythingButTables(database_, read.names);
    return std::move(*statement);
}

} // namespace quarn
