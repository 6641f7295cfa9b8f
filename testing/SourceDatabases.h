#pragma once

// SQLite databases as evidence holds them: in WAL mode with rows not yet
// checkpointed into the main file, or in rollback mode with the hot journal of
// a transaction that never finished. Reading such a database in place changes
// the files beside it; the tests of readers that must not use these.

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

namespace quarn::testing {

enum class SourceState {
    walNotCheckpointed,      // "-wal" holds `later`; no "-shm"
    walWithSharedMemory,     // "-wal" holds `later`, beside its "-shm"
    cleanWal,                // WAL mode, everything checkpointed: neither file
    hotJournal,              // `later` spilled into the main file, never committed: a hot "-journal"
};

// Writes the database `file`: `committed` is checkpointed into the main file,
// then `later` runs as the state says. Every row of `committed` and, except
// with a hot journal, of `later` is what a reader must find.
inline void writeSourceDatabase(const std::filesystem::path& file, SourceState state, const std::string& committed,
                                const std::string& later)
{
    namespace fs = std::filesystem;
    if (state == SourceState::hotJournal) {
        // A crash in the middle of a transaction: the main file and journal as
        // they are after the cache spilled the transaction's pages to disk.
        const fs::path scratch = file.string() + ".scratch";
        {
            SQLite::Database database(scratch.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            database.exec(committed);
            database.exec("PRAGMA cache_size = 2; BEGIN;");
            database.exec(later);
            database.exec("CREATE TABLE spilled (x BLOB);"
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
                          "INSERT INTO spilled SELECT randomblob(1000) FROM n;");
            fs::copy_file(scratch, file);
            fs::copy_file(scratch.string() + "-journal", file.string() + "-journal");
        }
        fs::remove(scratch);
        return;
    }
    {
        SQLite::Database database(file.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        database.exec("PRAGMA journal_mode = WAL;");
        database.exec(committed);
        database.exec("PRAGMA wal_checkpoint(TRUNCATE);");
        if (state != SourceState::cleanWal) {
            // The connection closes as a crashed writer would: nothing checkpointed, nothing removed.
            database.exec("PRAGMA wal_autocheckpoint = 0;");
            sqlite3_db_config(database.getHandle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        }
        database.exec(later);
    }
    if (state == SourceState::walNotCheckpointed)
        fs::remove(file.string() + "-shm");
}

// A view that evidence may hold under a table's name, whose rows never end: a
// counter that recurses for ever gives `columns` (an SQL select list over its
// column n) for each of its values.
inline std::string endlessView(const std::string& name, const std::string& columns)
{
    return "CREATE VIEW " + name + " AS WITH RECURSIVE counter(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM counter) "
           "SELECT " + columns + " FROM counter";
}

} // namespace quarn::testing
