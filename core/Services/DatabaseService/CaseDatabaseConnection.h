#pragma once

#include "core/Services/DatabaseService/SQLiteValue.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <type_traits>
#include <string>
#include <vector>

namespace quarn {

// Reads the rows of a statement that has stepped onto its first row; the rows
// share the statement's column names.
class RowReader {
public:
    explicit RowReader(SQLite::Statement& statement);
    DatabaseRow currentRow();

private:
    std::optional<RowCells::Builder> builder_;
    // The statement's columns in the order of the builder's cells.
    std::vector<SQLite::Column> columns_;
};

// Every row of a prepared statement with its arguments bound.
std::vector<DatabaseRow> fetchAll(SQLite::Statement& statement);

// One connection to a case database, open for one operation. A writing
// connection creates the file empty when it is missing; a reading one is
// query-only and fails on a missing file, so a read never leaves a file behind.
// A connection that finds the file locked by another waits up to busyTimeout
// before it fails, so a bookmark written while a search reads is stored, not lost.
class CaseDatabaseConnection {
public:
    static constexpr std::chrono::milliseconds busyTimeout{10'000};

    enum class Access { read, write };

    CaseDatabaseConnection(const std::filesystem::path& file, Access access);

    // Runs `work` in one transaction: committed when it returns, rolled back when it throws.
    template <typename Work>
    auto write(Work&& work)
    {
        Transaction transaction(database_);
        if constexpr (std::is_void_v<decltype(work())>) {
            work();
            transaction.commit();
        } else {
            auto result = work();
            transaction.commit();
            return result;
        }
    }

    // Stops the running statement once `cancelled` is set.
    void cancelWhen(const std::atomic<bool>& cancelled);

    SQLite::Statement prepare(const std::string& sql);
    void execute(const std::string& sql, const std::vector<SQLiteValue>& arguments = {});
    std::vector<DatabaseRow> fetchAll(const std::string& sql, const std::vector<SQLiteValue>& arguments = {});

    static void bind(SQLite::Statement& statement, int index, const SQLiteValue& value);
    static void bindAll(SQLite::Statement& statement, const std::vector<SQLiteValue>& arguments);
    static SQLiteValue columnValue(const SQLite::Statement& statement, int index);

    // The names of a table's columns, in order.
    std::vector<std::string> columnNames(const std::string& tableName);

private:
    // BEGIN IMMEDIATE, so the busy timeout also covers taking the write lock.
    class Transaction {
    public:
        explicit Transaction(SQLite::Database& database);
        ~Transaction();
        void commit();

    private:
        SQLite::Database& database_;
        bool open_ = true;
    };

    SQLite::Database database_;
};

} // namespace quarn
