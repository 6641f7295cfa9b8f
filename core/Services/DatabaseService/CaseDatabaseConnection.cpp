#include "core/Services/DatabaseService/CaseDatabaseConnection.h"

#include "core/Services/DatabaseService/CaseDatabaseSchema.h"

#include <sqlite3.h>

namespace quarn {

CaseDatabaseConnection::CaseDatabaseConnection(const std::filesystem::path& file, Access access)
    : database_(file.string(),
                access == Access::read ? SQLite::OPEN_READONLY : SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE,
                static_cast<int>(busyTimeout.count()))
{
}

CaseDatabaseConnection::Transaction::Transaction(SQLite::Database& database) : database_(database)
{
    database_.exec("BEGIN IMMEDIATE");
}

CaseDatabaseConnection::Transaction::~Transaction()
{
    if (open_) {
        try {
            database_.exec("ROLLBACK");
        } catch (...) {
            // SQLite has already rolled back a transaction that a failure ended.
        }
    }
}

void CaseDatabaseConnection::Transaction::commit()
{
    database_.exec("COMMIT");
    open_ = false;
}

void CaseDatabaseConnection::cancelWhen(const std::atomic<bool>& cancelled)
{
    constexpr int instructionsBetweenChecks = 1000;
    sqlite3_progress_handler(
        database_.getHandle(), instructionsBetweenChecks,
        [](void* flag) { return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0; },
        const_cast<std::atomic<bool>*>(&cancelled));
}

SQLite::Statement CaseDatabaseConnection::prepare(const std::string& sql) { return SQLite::Statement(database_, sql); }

void CaseDatabaseConnection::bind(SQLite::Statement& statement, int index, const SQLiteValue& value)
{
    struct Bind {
        SQLite::Statement& statement;
        int index;
        void operator()(std::monostate) const { statement.bind(index); }
        void operator()(std::int64_t number) const { statement.bind(index, static_cast<int64_t>(number)); }
        void operator()(double number) const { statement.bind(index, number); }
        void operator()(const std::string& text) const { statement.bind(index, text); }
        void operator()(const Blob& bytes) const
        {
            statement.bind(index, bytes.data(), static_cast<int>(bytes.size()));
        }
    };
    std::visit(Bind{statement, index}, value);
}

void CaseDatabaseConnection::bindAll(SQLite::Statement& statement, const std::vector<SQLiteValue>& arguments)
{
    for (std::size_t index = 0; index < arguments.size(); ++index)
        bind(statement, static_cast<int>(index + 1), arguments[index]);
}

SQLiteValue CaseDatabaseConnection::columnValue(const SQLite::Statement& statement, int index)
{
    const auto column = statement.getColumn(index);
    switch (column.getType()) {
    case SQLITE_INTEGER:
        return static_cast<std::int64_t>(column.getInt64());
    case SQLITE_FLOAT:
        return column.getDouble();
    case SQLITE_TEXT:
        return column.getString();
    case SQLITE_BLOB: {
        const auto* bytes = static_cast<const std::uint8_t*>(column.getBlob());
        return Blob(bytes, bytes + column.getBytes());
    }
    default:
        return std::monostate{};
    }
}

DatabaseRow CaseDatabaseConnection::currentRow(const SQLite::Statement& statement)
{
    DatabaseRow row;
    for (int index = 0; index < statement.getColumnCount(); ++index)
        row.emplace(statement.getColumnName(index), columnValue(statement, index));
    return row;
}

void CaseDatabaseConnection::execute(const std::string& sql, const std::vector<SQLiteValue>& arguments)
{
    auto statement = prepare(sql);
    bindAll(statement, arguments);
    statement.exec();
}

std::vector<DatabaseRow> CaseDatabaseConnection::fetchAll(const std::string& sql,
                                                          const std::vector<SQLiteValue>& arguments)
{
    auto statement = prepare(sql);
    bindAll(statement, arguments);
    std::vector<DatabaseRow> rows;
    while (statement.executeStep())
        rows.push_back(currentRow(statement));
    return rows;
}

std::vector<std::string> CaseDatabaseConnection::columnNames(const std::string& tableName)
{
    std::vector<std::string> names;
    for (const auto& row : fetchAll("PRAGMA table_info(" + quotedName(tableName) + ")"))
        if (const auto name = row.find("name"); name != row.end())
            if (const auto* text = std::get_if<std::string>(&name->second))
                names.push_back(*text);
    return names;
}

} // namespace quarn
