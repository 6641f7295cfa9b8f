/*
 * Wraps one SQLite connection and moves values between SQLite and the program's own value and row
 * types. Arguments go in through bind, single values come out through columnValue, and whole rows
 * come out through a RowReader that is set up once per statement. Transaction begins in its
 * constructor and rolls back in its destructor unless commit succeeded, which is what makes write
 * all or nothing. A failure in SQLite surfaces as an exception from SQLiteCpp.
 */
#include "core/Services/DatabaseService/CaseDatabaseConnection.h"

#include "core/Services/DatabaseService/CaseDatabaseSchema.h"

#include <sqlite3.h>

namespace quarn {

CaseDatabaseConnection::CaseDatabaseConnection(const std::filesystem::path& file, Access access)
    : database_(file.string(),
                access == Access::read ? SQLite::OPEN_READWRITE : SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE,
                static_cast<int>(busyTimeout.count()))
{
    // A read-only connection could not roll back the journal that a writer
    // killed mid-transaction left behind, and so could not read the file at
    // all; a query-only one can, and still refuses every change.
    if (access == Access::read)
        database_.exec("PRAGMA query_only = ON");
}

CaseDatabaseConnection::Transaction::Transaction(SQLite::Database& database) : database_(database)
{
    // When this throws, for example because the lock was not free in time, the object was not
    // constructed, so the destructor does not run and no ROLLBACK is sent.
    database_.exec("BEGIN IMMEDIATE");
}

CaseDatabaseConnection::Transaction::~Transaction()
{
    // Still true when the work threw or when COMMIT itself failed. Nothing may escape a destructor
    // that can run during unwinding, hence the catch.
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
    // The flag is cleared only after COMMIT has succeeded, so a failed commit is still rolled back
    // by the destructor.
    database_.exec("COMMIT");
    open_ = false;
}

// SQLite keeps the address of the flag, not its value, so the flag must outlive the statements run
// on this connection.
void CaseDatabaseConnection::cancelWhen(const std::atomic<bool>& cancelled)
{
    constexpr int instructionsBetweenChecks = 1000;
    // A nonzero result from the handler makes SQLite interrupt the running statement, which then
    // fails with an exception. The const_cast only fits the void pointer parameter; the handler
    // reads the flag as const again.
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
    // The alternative held by the value picks the overload; monostate binds NULL. Texts and blobs
    // are copied by SQLite here, so the value may be gone before the statement runs.
    std::visit(Bind{statement, index}, value);
}

void CaseDatabaseConnection::bindAll(SQLite::Statement& statement, const std::vector<SQLiteValue>& arguments)
{
    // SQLite counts parameters from 1, so arguments[0] goes to parameter 1.
    for (std::size_t index = 0; index < arguments.size(); ++index)
        bind(statement, static_cast<int>(index + 1), arguments[index]);
}

SQLiteValue CaseDatabaseConnection::columnValue(const SQLite::Statement& statement, int index)
{
    // SQLite types belong to the single value, not to the column, so the type is asked for on each
    // row.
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

RowReader::RowReader(SQLite::Statement& statement)
{
    std::vector<std::string> names;
    std::vector<SQLite::Column> columns;
    for (int index = 0; index < statement.getColumnCount(); ++index) {
        names.emplace_back(statement.getColumnName(index));
        // A column reads the statement's current row; made once, it serves every row.
        columns.push_back(statement.getColumn(index));
    }
    // ColumnIndex decides the order of the cells, and source(position) names the statement column
    // behind a cell. Sorting the columns once here lets currentRow add values straight through.
    builder_.emplace(ColumnIndex(names));
    const auto& index = builder_->columns();
    for (std::size_t position = 0; position < index.size(); ++position)
        columns_.push_back(columns[index.source(position)]);
}

DatabaseRow RowReader::currentRow()
{
    auto& row = *builder_;
    // Each column adds exactly one cell, NULL included, or the later cells would end up under the
    // wrong names.
    for (const auto& column : columns_) {
        switch (column.getType()) {
        case SQLITE_INTEGER:
            row.addInteger(column.getInt64());
            break;
        case SQLITE_FLOAT:
            row.addReal(column.getDouble());
            break;
        case SQLITE_TEXT: {
            const char* text = column.getText();
            // getText comes first so that getBytes counts the bytes of that text. Taking the
            // length from SQLite keeps a text whole even with a zero byte inside.
            row.addText({text, static_cast<std::size_t>(column.getBytes())});
            break;
        }
        case SQLITE_BLOB: {
            const auto* bytes = static_cast<const char*>(column.getBlob());
            const auto size = static_cast<std::size_t>(column.getBytes());
            // SQLite gives a null pointer for an empty blob; it stays a blob here and does not
            // become NULL.
            row.addBlob(size == 0 ? std::string_view() : std::string_view(bytes, size));
            break;
        }
        default:
            row.addNull();
        }
    }
    return DatabaseRow(row.finish());
}

void CaseDatabaseConnection::execute(const std::string& sql, const std::vector<SQLiteValue>& arguments)
{
    auto statement = prepare(sql);
    bindAll(statement, arguments);
    // For SQL without result rows: exec throws when the statement returns one.
    statement.exec();
}

std::vector<DatabaseRow> fetchAll(SQLite::Statement& statement)
{
    std::vector<DatabaseRow> rows;
    if (!statement.executeStep())
        return rows;
    // The reader needs a current row to make its columns, so it is built after the first step, and
    // an empty result has returned before. That first row is already loaded, hence do and while.
    RowReader reader(statement);
    do
        rows.push_back(reader.currentRow());
    while (statement.executeStep());
    return rows;
}

std::vector<DatabaseRow> CaseDatabaseConnection::fetchAll(const std::string& sql,
                                                          const std::vector<SQLiteValue>& arguments)
{
    auto statement = prepare(sql);
    bindAll(statement, arguments);
    return quarn::fetchAll(statement);
}

std::vector<std::string> CaseDatabaseConnection::columnNames(const std::string& tableName)
{
    std::vector<std::string> names;
    for (const auto& row : fetchAll("PRAGMA table_info(" + quotedName(tableName) + ")"))
        if (row.contains("name"))
            if (auto name = row.at("name"); std::holds_alternative<std::string>(name))
                names.push_back(std::get<std::string>(std::move(name)));
    return names;
}

} // namespace quarn
