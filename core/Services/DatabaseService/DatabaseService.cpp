/*
 * Creates, fills, changes and queries case databases, where by convention a file holds a table
 * named after its base name. Imports from CSV, SQLite or rows in memory end in a create statement
 * and prepared inserts inside one transaction; updates and deletes run in a transaction too. Each
 * operation opens its own connection and closes it at the end. Operations that return a future run
 * on their own thread, and unless they log and skip a failure, it comes out of the future.
 * Searches and date filters share queryEachTable, which runs one task per table and merges the
 * results.
 */
#include "core/Services/DatabaseService/DatabaseService.h"

#include "core/Extensions/ArrayExtensions.h"
#include "core/Extensions/StringExtensions.h"
#include "core/Services/DatabaseService/CaseDatabaseConnection.h"
#include "core/Utils/EvidenceDatabase.h"
#include "core/Utils/FileDescriptor.h"
#include "core/Utils/QLogger.h"

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <optional>
#include <utility>

namespace quarn {
namespace {

using Level = QLogger::LogLevel;
using Access = CaseDatabaseConnection::Access;

// The cast to unsigned char is needed because tolower has no defined result for a negative char,
// which bytes above 127 can be.
std::string lowercasedExtension(const std::filesystem::path& file)
{
    auto extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// The extension must be given in lower case with its dot: ".csv" also finds Report.CSV.
std::vector<std::filesystem::path> filesWithExtension(const FileManagerService& fileManager,
                                                      const std::filesystem::path& folder,
                                                      std::string_view extension)
{
    std::vector<std::filesystem::path> files;
    for (auto& entry : fileManager.contentsOfDirectory(folder))
        if (lowercasedExtension(entry) == extension)
            files.push_back(std::move(entry));
    return files;
}

// Logs the failure being handled after `what` ("\nError: " and its description), then throws it on.
[[noreturn]] void logAndRethrow(const std::string& what)
{
    QLogger::log(what + "\nError: " + localizedDescription(std::current_exception()), Level::error);
    // A bare throw needs an exception being handled; outside a catch block it would end the
    // program.
    throw;
}

// What the fixed columns get on insert: 0 for "Bookmarked", empty texts for "Note" and "Tag/s".
std::vector<SQLiteValue> fixedColumnValues(FixedColumnOptions options)
{
    // The order must match that of fixedColumnNames, because the values are bound by position
    // right after the headers' values.
    std::vector<SQLiteValue> values;
    if (options.contains(FixedColumnOptions::bookmark))
        values.emplace_back(std::int64_t{0});
    if (options.contains(FixedColumnOptions::notes))
        values.emplace_back(std::string());
    if (options.contains(FixedColumnOptions::tag))
        values.emplace_back(std::string());
    return values;
}

// Runs one prepared insert per row: the row's values, then the fixed columns' values.
void insertEach(CaseDatabaseConnection& connection, const std::string& insertSQL,
                const std::vector<std::vector<SQLiteValue>>& rows, FixedColumnOptions options)
{
    // The insert is prepared once and run again for each row. Each row must hold exactly one value
    // per header; a shorter one would move the fixed values into the wrong columns.
    auto statement = connection.prepare(insertSQL);
    const auto fixedValues = fixedColumnValues(options);
    for (const auto& row : rows) {
        // SQLite refuses new bindings on a statement that has run until it is reset.
        statement.reset();
        int index = 1;
        for (const auto& value : row)
            CaseDatabaseConnection::bind(statement, index++, value);
        for (const auto& value : fixedValues)
            CaseDatabaseConnection::bind(statement, index++, value);
        statement.exec();
    }
}

// The table a database is named for: its file's base name.
std::string baseName(const std::filesystem::path& dbURL) { return dbURL.stem().string(); }

// Creates `file` empty when nothing is at its path; true when this call made it.
bool createdEmpty(const std::filesystem::path& file)
{
    // O_EXCL makes the test and the creation one step, so a file that another process has just
    // made is not taken for ours. An empty file is a valid empty SQLite database. Any other
    // failure also gives false and shows up when the database is opened.
    return FileDescriptor(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644)).isOpen();
}

// The CSV records left out of a table, and the lines on which the first of them start.
class SkippedRecords {
public:
    // Bounds the warning's length: seven skipped records are counted as 7, but only the first five
    // lines are named.
    static constexpr std::size_t linesNamed = 5;

    void add(std::size_t line)
    {
        if (firstLines_.size() < linesNamed)
            firstLines_.push_back(line);
        ++count_;
    }

    // One warning for the file, so an examiner knows that evidence rows were left out.
    void logWarning(const std::filesystem::path& csvURL, std::size_t headerCount) const
    {
        if (count_ == 0)
            return;
        std::vector<std::string> lines;
        for (const auto line : firstLines_)
            lines.push_back(std::to_string(line));
        QLogger::log("⚠️ " + csvURL.filename().string() + ": skipped " + std::to_string(count_) +
                         " record(s) whose number of fields differs from the header's " +
                         std::to_string(headerCount) + "; the first start on line(s) " + joined(lines, ", "),
                     Level::warning);
    }

private:
    std::size_t count_ = 0;
    std::vector<std::size_t> firstLines_;
};

// What CSV files become: a table with the bookmark and note columns, and one row
// per record that has as many fields as there are headers; the others are
// skipped, with one warning. The records are streamed from the file into one
// transaction. When anything fails, a database file that this call created is
// removed; one that was there before keeps what it had.
void writeCSVTable(const std::filesystem::path& csvURL, CSVRecordReader& csv, const std::filesystem::path& dbURL)
{
    const auto options = FixedColumnOptions::bookmark | FixedColumnOptions::notes;
    const auto& headers = csv.headers();
    const std::string tableName = baseName(csvURL);
    // This has to come before the connection, which would itself create a missing file and hide
    // whether this call made it.
    const bool created = createdEmpty(dbURL);
    SkippedRecords skipped;
    try {
        CaseDatabaseConnection connection(dbURL, Access::write);
        // The table is created in the same transaction as its rows, so a failure halfway leaves
        // neither in a database that was there before.
        connection.write([&] {
            connection.execute(makeCreateSQL(tableName, headers, options, false));
            auto insert = connection.prepare(makeInsertSQL(tableName, headers, options));
            // Bindings outlive a reset: the fixed columns are bound once.
            int index = static_cast<int>(headers.size());
            // The index starts at the number of headers and is raised before each use. With three
            // headers the bookmark value goes to parameter 4 and the note to parameter 5.
            for (const auto& value : fixedColumnValues(options))
                CaseDatabaseConnection::bind(insert, ++index, value);
            std::vector<std::string> fields;
            // An empty line that ends the file is no record anybody wrote, so it is
            // left out of the warning; one that another record follows is counted.
            std::optional<std::size_t> emptyLine;
            while (csv.next(fields)) {
                // Another record has arrived, so the empty line held back was not the end of the
                // file and counts as skipped. With two headers, the records "a,b", empty, "c,d"
                // give two rows and one skipped line; without "c,d" they give one row and no
                // warning.
                if (emptyLine)
                    skipped.add(*std::exchange(emptyLine, std::nullopt));
                if (fields.size() != headers.size()) {
                    // An empty line reads as one empty field. With a single header that is the
                    // right number of fields, so this branch is not reached and a row with an
                    // empty text is stored.
                    if (fields.size() == 1 && fields.front().empty())
                        emptyLine = csv.recordLine();
                    else
                        skipped.add(csv.recordLine());
                    continue;
                }
                // SQLite gets only pointers into fields here, so the strings must stay unchanged
                // until exec is done. The next record overwrites them, but every header parameter
                // is bound again before the insert runs again.
                for (std::size_t field = 0; field < fields.size(); ++field)
                    insert.bindNoCopy(static_cast<int>(field + 1), fields[field]);
                insert.exec();
                // Needed before the next record's values can be bound; it keeps the fixed columns'
                // bindings.
                insert.reset();
            }
        });
    } catch (...) {
        // The connection was closed while the try block unwound, so nothing here holds the file
        // open any more. The error code overload keeps a failed removal from replacing the
        // exception that is thrown on.
        if (created) {
            std::error_code ignored;
            std::filesystem::remove(dbURL, ignored);
        }
        throw;
    }
    skipped.logWarning(csvURL, headers.size());
}

std::vector<SQLiteValue> insertArguments(const InputRow& row, const std::vector<std::string>& headers)
{
    std::vector<SQLiteValue> arguments;
    arguments.reserve(headers.size());
    // One argument per header in header order, so the arguments line up with the placeholders of
    // makeInsertSQL and makeUpsertSQL.
    for (const auto& header : headers)
        arguments.push_back(insertArgument(row, header));
    return arguments;
}

// Returns a reference into the caller's optional, which must outlive its use.
const std::filesystem::path& requirePath(const std::optional<std::filesystem::path>& dbURL)
{
    if (!dbURL)
        throw DatabaseServiceError::invalidDatabasePath();
    return *dbURL;
}

// Opens the database and runs the statements in one transaction; every failure
// becomes updateFailed with the failure inside.
void updateInTransaction(const std::filesystem::path& dbURL,
                         const std::vector<std::pair<std::string, std::vector<SQLiteValue>>>& statements)
{
    // Opening the connection is inside the try block, so a failure to open is reported as
    // updateFailed as well. The statements take effect together or not at all.
    try {
        CaseDatabaseConnection connection(dbURL, Access::write);
        connection.write([&] {
            for (const auto& [sql, arguments] : statements)
                connection.execute(sql, arguments);
        });
    } catch (...) {
        throw DatabaseServiceError::updateFailed(std::current_exception());
    }
}

std::string selectAllSQL(const std::string& tableName) { return "SELECT * FROM " + quotedName(tableName); }

// All rows of the statement's table, and the column names of the first.
SQLiteTableData readTable(SQLite::Statement& selectAll)
{
    SQLiteTableData table;
    table.rows = fetchAll(selectAll);
    // The names come from the cells of the first row, so a table without rows gives no headers
    // either.
    if (!table.rows.empty()) {
        const auto& first = table.rows.front().cells();
        for (std::size_t position = 0; position < first.size(); ++position)
            table.headers.push_back(first.name(position));
    }
    return table;
}

// Whether `file` is one of `files`: the same file (device and inode) or the same
// path once links and dots are resolved.
bool isOneOf(const std::filesystem::path& file, const std::vector<std::filesystem::path>& files)
{
    std::error_code error;
    const auto resolved = std::filesystem::weakly_canonical(file, error);
    return std::any_of(files.begin(), files.end(), [&](const std::filesystem::path& other) {
        std::error_code ignored;
        // equivalent needs a file that exists, and the destination often does not yet, so the
        // resolved paths are compared too. The destination /data/out/../in/a.sqlite matches the
        // source /data/in/a.sqlite this way when no links are involved. If the destination cannot
        // be resolved, only the first test counts.
        return std::filesystem::equivalent(file, other, ignored) ||
               (!error && std::filesystem::weakly_canonical(other, ignored) == resolved);
    });
}

// Whether nothing at all is at `file`'s path: such a database has no table and so
// no rows, while any other reason not to open it is a failure.
bool nothingAt(const std::filesystem::path& file)
{
    std::error_code error;
    // symlink_status does not follow links, so a link to a missing file counts as something there;
    // opening it then fails and is reported instead of passing for an empty database.
    return std::filesystem::symlink_status(file, error).type() == std::filesystem::file_type::not_found;
}

// Runs `query` for every table at once, each on its own connection, and files
// the non-empty results under their names in the order the queries finish. A
// database that does not exist gives no rows; the first failure stops the other
// queries and is thrown.
template <typename Query>
RowsByTable queryEachTable(const std::vector<CaseTableReference>& tables, Query query)
{
    // The tasks use these locals by reference. The futures are declared after them and so are
    // destroyed first, and a future from std::async waits for its task, so no task outlives the
    // locals even if starting a later one throws.
    std::atomic<bool> cancelled = false;
    std::mutex mutex;
    RowsByTable results;
    std::exception_ptr failure;

    std::vector<std::future<void>> tasks;
    for (const auto& table : tables) {
        tasks.push_back(std::async(std::launch::async, [&, table] {
            std::vector<DatabaseRow> rows;
            std::exception_ptr error;
            try {
                // Returns before the lock, so the table has no entry in the results and no error.
                if (nothingAt(table.dbURL))
                    return;
                CaseDatabaseConnection connection(table.dbURL, Access::read);
                // All connections watch the same flag, so one failure interrupts the queries still
                // running on the others.
                connection.cancelWhen(cancelled);
                // The table inside the file is found by the file's base name, while the results
                // are filed under the reference's own tableName; the two may differ.
                rows = query(connection, baseName(table.dbURL));
            } catch (...) {
                error = std::current_exception();
            }
            // Guards results and failure; the queries themselves run outside the lock, side by
            // side.
            const std::lock_guard lock(mutex);
            // Setting cancelled makes the other queries fail as interrupted. Those later errors
            // match neither branch and are dropped, so the caller sees the error that started it.
            if (error && !failure) {
                failure = error;
                cancelled = true;
            } else if (!error && !rows.empty()) {
                results[table.tableName] = std::move(rows);
            }
        }));
    }
    // All tasks must be done before failure and results are read without the lock.
    for (auto& task : tasks)
        task.wait();
    if (failure)
        std::rethrow_exception(failure);
    return results;
}

} // namespace

DatabaseServiceError DatabaseServiceError::updateFailed(std::exception_ptr underlying)
{
    // The text is made before the exception pointer is moved. Inside the call below the order of
    // evaluating the arguments is not fixed, and the pointer could already be empty.
    const auto description = "Database update failed: " + localizedDescription(underlying);
    return DatabaseServiceError(Kind::updateFailed, std::move(underlying), description);
}

DatabaseServiceError DatabaseServiceError::invalidDatabasePath()
{
    return DatabaseServiceError(Kind::invalidDatabasePath, nullptr, "Database path is invalid or nil.");
}

DatabaseService::DatabaseService(FileManagerService fileManagerService, FileParserService fileParserService)
    : fileManagerService_(std::move(fileManagerService)), fileParserService_(std::move(fileParserService))
{
}

// Failures are logged and become nullopt, so callers must test the result instead of catching. A
// table of that name that is already there is kept, and the rows are added to it.
std::optional<std::filesystem::path> DatabaseService::createDatabase(
    const std::string& dbName, const std::string& tableName, const std::vector<std::string>& headers,
    FixedColumnOptions options, const std::vector<std::vector<SQLiteValue>>& rows,
    const std::filesystem::path& folder) const
{
    try {
        fileManagerService_.createFolder(folder);
        const auto dbURL = folder / (dbName + ".sqlite");
        CaseDatabaseConnection connection(dbURL, Access::write);
        connection.write([&] {
            connection.execute(makeCreateSQL(tableName, headers, options, false));
            insertEach(connection, makeInsertSQL(tableName, headers, options), rows, options);
        });
        QLogger::log("✅ SQLite DB with table `" + tableName + "` created at: " + dbURL.string(), Level::info);
        return dbURL;
    } catch (...) {
        QLogger::log("❌ Failed to create DB with table: " + localizedDescription(std::current_exception()), Level::error);
        return std::nullopt;
    }
}

std::future<std::vector<std::filesystem::path>> DatabaseService::createSQLiteDBsFromCSVs(std::filesystem::path from,
                                                                                          std::filesystem::path to)
{
    return std::async(std::launch::async, [this, from = std::move(from), to = std::move(to)] {
        QLogger::log("STARTING CSV -> SQLITE", Level::info);
        std::vector<std::filesystem::path> created;
        for (const auto& csvURL : filesWithExtension(fileManagerService_, from, ".csv")) {
            const auto dbURL = to / (baseName(csvURL) + ".sqlite");
            // The try block sits inside the loop, so a CSV file that cannot be converted is logged
            // and the next one is tried. The result lists only the databases that were written.
            try {
                auto csv = fileParserService_.openCSV(csvURL);
                writeCSVTable(csvURL, csv, dbURL);
                QLogger::log("✅ Created DB: " + dbURL.filename().string(), Level::info);
                created.push_back(dbURL);
            } catch (...) {
                QLogger::log("❌ Failed to convert " + csvURL.filename().string() + " to SQLITE-DB: " +
                                 localizedDescription(std::current_exception()),
                             Level::error);
            }
        }
        QLogger::log("🏁 DB Creation Done", Level::info);
        return created;
    });
}

std::future<void> DatabaseService::convertCSVToSQLite(std::filesystem::path csvURL, std::filesystem::path dbURL)
{
    // Unlike the conversion of a whole folder, nothing is caught here: an error reaches the caller
    // through the future's get. The service must outlive the task, which uses its file parser.
    return std::async(std::launch::async, [this, csvURL = std::move(csvURL), dbURL = std::move(dbURL)] {
        auto csv = fileParserService_.openCSV(csvURL);
        writeCSVTable(csvURL, csv, dbURL);
    });
}

std::future<std::vector<std::filesystem::path>> DatabaseService::createUpdatedSQLiteDBsFromSQLites(
    std::filesystem::path from, std::filesystem::path to)
{
    return std::async(std::launch::async, [this, from = std::move(from), to = std::move(to)] {
        QLogger::log("STARTING SQLITE -> UPDATED-SQLITE", Level::info);
        // The list is complete before the first database is written, so new files do not become
        // sources, and the destination test below also covers sources whose turn has not come.
        const auto sources = filesWithExtension(fileManagerService_, from, ".sqlite");
        std::vector<std::filesystem::path> created;
        if (sources.empty()) {
            QLogger::log("No .sqlite files found in directory: " + from.string(), Level::warning);
            return created;
        }
        for (const auto& source : sources) {
            const auto name = baseName(source);
            const auto dbURL = to / (name + ".sqlite");
            // When from and to are the same folder, the destination of A.sqlite is A.sqlite
            // itself, so each source is logged and skipped and nothing is written.
            if (isOneOf(dbURL, sources)) {
                QLogger::log("❌ Failed to update DB " + source.filename().string() + ": its destination " +
                                 dbURL.string() + " is a source database, which is never changed",
                             Level::error);
                continue;
            }
            // Declared outside the try block so that the rows outlive the database copy and the
            // statement, which are both gone when the block ends.
            SQLiteTableData table;
            try {
                // The source is evidence: it is read through a private copy, never opened in place.
                const EvidenceDatabase database{EvidenceDatabaseCopy(source)};
                // The source must hold a table named after its file; without one, preparing fails
                // and the source is skipped.
                SQLite::Statement selectAll = database.prepare(selectAllSQL(name));
                table = readTable(selectAll);
            } catch (...) {
                QLogger::log("❌ Failed to update DB " + source.filename().string() + ": " +
                                 localizedDescription(std::current_exception()),
                             Level::error);
                continue;
            }
            std::vector<std::vector<SQLiteValue>> rows;
            rows.reserve(table.rows.size());
            // createDatabase takes rows by position, so the values are laid out in the order of
            // the headers that are passed along with them.
            for (const auto& row : table.rows) {
                std::vector<SQLiteValue> values;
                values.reserve(table.headers.size());
                for (const auto& header : table.headers)
                    values.push_back(row.at(header));
                rows.push_back(std::move(values));
            }
            const auto updated = createDatabase(name, name, table.headers,
                                                FixedColumnOptions::bookmark | FixedColumnOptions::notes, rows, to);
            // createDatabase has already logged the reason; this line adds which source it
            // concerns.
            if (!updated) {
                QLogger::log("❌ Failed to create updated DB for: " + source.filename().string(), Level::error);
                continue;
            }
            created.push_back(*updated);
            QLogger::log("✅ Created updated DB: " + updated->filename().string() + " from " +
                             source.filename().string(),
                         Level::info);
        }
        QLogger::log("🏁 SQLITE -> UPDATED-SQLITE Done", Level::info);
        return created;
    });
}

std::future<std::optional<std::filesystem::path>> DatabaseService::createSQLiteDB(
    std::string dbName, std::string tableName, std::vector<std::string> tableHeaders,
    FixedColumnOptions fixedColoumns, std::optional<std::vector<InputRow>> tableRows, std::filesystem::path to)
{
    return std::async(std::launch::async, [=, this, rows = std::move(tableRows)] {
        // Only bindable values are stored here; lists and maps become NULL.
        std::vector<std::vector<SQLiteValue>> arguments;
        // Without rows the loop does nothing, and the database still gets its empty table.
        for (const auto& row : rows.value_or(std::vector<InputRow>{})) {
            std::vector<SQLiteValue> values;
            for (const auto& header : tableHeaders) {
                const auto entry = row.find(header);
                // A header that the row lacks and a value that cannot be bound both end as NULL,
                // so each row keeps one value per header and the fixed values stay in place.
                const SQLiteValue* bindable = entry == row.end() ? nullptr : entry->second.bindable();
                values.push_back(bindable ? *bindable : SQLiteValue());
            }
            arguments.push_back(std::move(values));
        }
        return createDatabase(dbName, tableName, tableHeaders, fixedColoumns, arguments, to);
    });
}

std::future<std::optional<std::filesystem::path>> DatabaseService::createSQLiteDB(std::string dbName,
                                                                                  std::string tableName,
                                                                                  const TableRenderable& table,
                                                                                  FixedColumnOptions fixedColoumns,
                                                                                  std::filesystem::path to)
{
    // headers() and rows() are called here, before the task starts, so the task does not touch the
    // table object, which the caller may then destroy.
    return std::async(std::launch::async, [=, this, headers = table.headers(), rows = table.rows()] {
        std::vector<std::vector<SQLiteValue>> arguments;
        arguments.reserve(rows.size());
        for (const auto& row : rows) {
            std::vector<SQLiteValue> values;
            // Cells are asked for by header, which puts the values in the order of the insert's
            // columns.
            for (const auto& header : headers)
                values.emplace_back(row->cellValue(header));
            arguments.push_back(std::move(values));
        }
        return createDatabase(dbName, tableName, headers, fixedColoumns, arguments, to);
    });
}

std::future<bool> DatabaseService::insertRows(std::filesystem::path in, std::string tableName,
                                              std::vector<std::string> tableHeaders, std::vector<InputRow> tableRows,
                                              FixedColumnOptions fixedColumns, bool makeIDUnique)
{
    return std::async(std::launch::async, [=, this] {
        try {
            // SQLite creates a missing file but not a missing folder.
            fileManagerService_.createFolder(in.parent_path());
            CaseDatabaseConnection connection(in, Access::write);
            connection.write([&] {
                // The test, the creation and the inserts share one transaction that takes the
                // write lock at its start, so no other connection can create the table in between.
                const auto exists = connection.fetchAll(
                    "SELECT EXISTS (SELECT name FROM sqlite_master WHERE type='table' AND name=?)", {tableName});
                // SELECT EXISTS gives one row with one cell, the integer 1 or 0, which is compared
                // as a typed value.
                const bool tableExists = !exists.empty() && !exists.front().empty() &&
                                         exists.front().begin()->second == SQLiteValue(std::int64_t{1});
                // The fixed columns and makeIDUnique shape only a new table. One that exists must
                // already have the selected fixed columns, because the insert names them.
                if (!tableExists) {
                    connection.execute(makeCreateSQL(tableName, tableHeaders, fixedColumns, makeIDUnique));
                    QLogger::log("🧱 Created table '" + tableName + "' since it did not exist.", Level::info);
                }
                std::vector<std::vector<SQLiteValue>> arguments;
                arguments.reserve(tableRows.size());
                for (const auto& row : tableRows)
                    arguments.push_back(insertArguments(row, tableHeaders));
                insertEach(connection, makeInsertSQL(tableName, tableHeaders, fixedColumns), arguments,
                           fixedColumns);
            });
            QLogger::log("✅ Inserted " + std::to_string(tableRows.size()) + " row(s) into " + tableName + " at " +
                             in.string(),
                         Level::info);
            return true;
        } catch (...) {
            // Does not return, so the future gives true or throws and does not yield false.
            logAndRethrow("❌ Failed to insert into " + tableName + " at " + in.string());
        }
    });
}

std::future<void> DatabaseService::upsertRow(std::filesystem::path in, std::string tableName,
                                             std::vector<std::string> tableHeaders, InputRow tableRows,
                                             FixedColumnOptions fixedColumns, std::string conflictingColumn)
{
    return std::async(std::launch::async, [=] {
        try {
            const auto sql = makeUpsertSQL(tableName, tableHeaders, fixedColumns, conflictingColumn);
            CaseDatabaseConnection connection(in, Access::write);
            auto arguments = insertArguments(tableRows, tableHeaders);
            // These defaults are also part of the update on a conflict. Selecting the bookmark
            // option thus sets "Bookmarked" back to 0 on a row that exists; with no options
            // selected, an existing row keeps its bookmark, note and tag.
            for (auto& value : fixedColumnValues(fixedColumns))
                arguments.push_back(std::move(value));
            connection.write([&] { connection.execute(sql, arguments); });
            QLogger::log("✅ Upsert successful for table: " + tableName + " at " + in.string(), Level::info);
        } catch (...) {
            logAndRethrow("❌ Upsert failed for table " + tableName + " at " + in.string());
        }
    });
}

std::future<bool> DatabaseService::deleteRows(std::filesystem::path from, std::string tableName,
                                              std::optional<InputRow> where)
{
    return std::async(std::launch::async, [=] {
        try {
            CaseDatabaseConnection connection(from, Access::write);
            std::string sql = "DELETE FROM " + quotedName(tableName);
            std::vector<SQLiteValue> arguments;
            // Neither a missing nor an empty condition adds a WHERE clause, and then every row of
            // the table is deleted.
            if (where && !where->empty()) {
                std::vector<std::string> conditions;
                // Text and argument are added in the same pass, so the placeholders and values
                // stay in step. Entries a and b give "a" = ? AND "b" = ?, and a row must meet
                // both. In SQL a comparison with NULL by = matches no row.
                for (const auto& [column, value] : *where) {
                    conditions.push_back(quotedName(column) + " = ?");
                    arguments.push_back(conditionArgument(value));
                }
                sql += " WHERE " + joined(conditions, " AND ");
            }
            connection.write([&] { connection.execute(sql, arguments); });
            const auto condition = where ? RowValue(*where).description() : "no condition";
            QLogger::log("🗑️ Deleted row(s) from " + tableName + " where " + condition + " at " + from.string(),
                         Level::info);
            return true;
        } catch (...) {
            logAndRethrow("❌ Failed to delete rows from " + tableName + " at " + from.string());
        }
    });
}

std::vector<SQLiteValue> DatabaseService::fetchColumnValues(const std::optional<std::filesystem::path>& dbURL,
                                                            const std::string& columnName)
{
    const auto& file = requirePath(dbURL);
    CaseDatabaseConnection connection(file, Access::read);
    auto statement = connection.prepare("SELECT " + quotedName(columnName) + " FROM " + quotedName(baseName(file)));
    // NULL cells are kept as values, so there is one entry per row. Without ORDER BY the order is
    // whatever SQLite returns.
    std::vector<SQLiteValue> values;
    while (statement.executeStep())
        values.push_back(CaseDatabaseConnection::columnValue(statement, 0));
    return values;
}

void DatabaseService::updateColumnValueForRow(const std::optional<std::filesystem::path>& dbURL,
                                              const std::string& columnName, const SQLiteValue& newValue,
                                              const std::string& primaryKeyColumn,
                                              const SQLiteValue& primaryKeyValue)
{
    // Checked outside the try block, so a missing path is thrown as invalidDatabasePath and not
    // wrapped in updateFailed.
    const auto& file = requirePath(dbURL);
    try {
        CaseDatabaseConnection connection(file, Access::write);
        connection.write([&] {
            auto statement = connection.prepare(makeUpdateRowSQL(baseName(file), columnName, primaryKeyColumn));
            CaseDatabaseConnection::bind(statement, statement.getIndex(":newValue"), newValue);
            CaseDatabaseConnection::bind(statement, statement.getIndex(":id"), primaryKeyValue);
            // A key that matches no row is not an error; the update then changes nothing.
            statement.exec();
        });
    } catch (...) {
        throw DatabaseServiceError::updateFailed(std::current_exception());
    }
}

void DatabaseService::updateColumnValueForAllRows(const std::optional<std::filesystem::path>& dbURL,
                                                  const std::string& columnName, const SQLiteValue& newValue)
{
    const auto& file = requirePath(dbURL);
    updateInTransaction(file, {{makeUpdateAllRowsSQL(baseName(file), columnName), {newValue}}});
}

void DatabaseService::updateColumnValueForRows(const std::optional<std::filesystem::path>& dbURL,
                                               const std::string& columnName, const SQLiteValue& newValue,
                                               const std::string& primaryKeyColumn,
                                               const std::vector<SQLiteValue>& primaryKeyValues)
{
    const auto& file = requirePath(dbURL);
    // An empty list is refused as updateFailed before the database is opened, so the caller can
    // tell it from an update that ran.
    if (primaryKeyValues.empty())
        throw DatabaseServiceError::updateFailed(
            std::make_exception_ptr(FileServiceError("DatabaseService", -1, "No primary keys provided")));
    std::vector<std::pair<std::string, std::vector<SQLiteValue>>> statements;
    // SQLite limits the parameters of one statement, so the keys are spread over several. With a
    // chunk size of n, 2n + 1 keys give three statements, the last with one key and two arguments.
    // They run in one transaction, so a failure in the last undoes the others.
    for (const auto& chunk : chunked(primaryKeyValues, updateChunkSize)) {
        // The new value leads each list because :newValue is parameter 1 of every statement.
        std::vector<SQLiteValue> arguments{newValue};
        arguments.insert(arguments.end(), chunk.begin(), chunk.end());
        statements.emplace_back(makeUpdateRowsSQL(baseName(file), columnName, primaryKeyColumn, chunk.size()),
                                std::move(arguments));
    }
    updateInTransaction(file, statements);
}

std::int64_t DatabaseService::rowCount(const std::filesystem::path& dbURL)
{
    // A missing file is an error here and does not count as zero rows.
    CaseDatabaseConnection connection(dbURL, Access::read);
    auto statement = connection.prepare("SELECT COUNT(*) FROM " + quotedName(baseName(dbURL)));
    if (!statement.executeStep() || statement.getColumn(0).isNull())
        return 0;
    return statement.getColumn(0).getInt64();
}

std::future<SQLiteTableData> DatabaseService::loadSQLiteTableData(std::filesystem::path dbURL,
                                                                  std::optional<std::string> fromTable)
{
    return std::async(std::launch::async, [dbURL = std::move(dbURL), fromTable = std::move(fromTable)] {
        CaseDatabaseConnection connection(dbURL, Access::read);
        // Without a table name, the table named after the file is read.
        SQLite::Statement selectAll = connection.prepare(selectAllSQL(fromTable.value_or(baseName(dbURL))));
        return readTable(selectAll);
    });
}

std::optional<DatabaseRow> DatabaseService::fetchRowByPrimaryKey(const std::optional<std::filesystem::path>& dbURL,
                                                                 const std::optional<std::string>& dbTableName,
                                                                 const std::string& primaryKeyColumn,
                                                                 const SQLiteValue& primaryKeyValue)
{
    const auto& file = requirePath(dbURL);
    CaseDatabaseConnection connection(file, Access::read);
    // At most one row comes back, even when several share the key value; no match gives nullopt
    // and no error.
    auto rows = connection.fetchAll(makeFetchRowSQL(dbTableName.value_or(baseName(file)), primaryKeyColumn),
                                    {primaryKeyValue});
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

std::future<RowsByTable> DatabaseService::searchRows(std::vector<CaseTableReference> in, std::string searchText)
{
    return std::async(std::launch::async, [in = std::move(in), searchText = std::move(searchText)] {
        // Several tasks call this lambda at the same time, so it may only read what it captures.
        return queryEachTable(in, [&](CaseDatabaseConnection& connection, const std::string& table) {
            const auto columns = connection.columnNames(table);
            // A file without the expected table has no columns to search and gives no rows instead
            // of an error.
            if (columns.empty())
                return std::vector<DatabaseRow>{};
            std::string sql;
            // The columns are split up to limit the conditions in one SELECT; with a chunk size of
            // n, n + 1 columns give two SELECTs, the second with one condition. UNION drops
            // duplicates, so a row that matches in both parts appears once. In tables created here
            // "Record No." keeps records with equal contents apart.
            for (const auto& chunk : chunked(columns, searchChunkSize)) {
                if (!sql.empty())
                    sql += " UNION ";
                std::vector<std::string> conditions;
                for (const auto& column : chunk)
                    conditions.push_back(quotedName(column) + " LIKE ?");
                sql += "SELECT * FROM " + quotedName(table) + " WHERE " + joined(conditions, " OR ");
            }
            // "%" and "_" in the search text work as LIKE wildcards.
            const std::vector<SQLiteValue> patterns(columns.size(), SQLiteValue("%" + searchText + "%"));
            // There is one pattern per column across all the SELECTs, which equals the number of
            // placeholders. An empty search text gives "%%", which matches every value except
            // NULL.
            return connection.fetchAll(sql, patterns);
        });
    });
}

std::future<RowsByTable> DatabaseService::filterRowsInDateRange(std::vector<CaseTableReference> in,
                                                                std::optional<Date> startDate,
                                                                std::optional<Date> endDate)
{
    return std::async(std::launch::async, [in = std::move(in), startDate, endDate] {
        return queryEachTable(in, [&](CaseDatabaseConnection& connection, const std::string& table) {
            std::vector<std::string> contributions;
            std::vector<SQLiteValue> arguments;
            // Each date column gives one group, and a row is found when any group holds. Two date
            // columns with both bounds give two groups joined by OR, with the arguments start,
            // end, start, end in the order of the placeholders.
            for (const auto& column : dateColumns(connection.columnNames(table))) {
                std::vector<std::string> conditions;
                if (startDate) {
                    // datetime brings both sides to one text form, so comparing them as text
                    // follows time. A cell it cannot read becomes NULL and does not match. Both
                    // bounds are inclusive, compared in whole seconds.
                    conditions.push_back("datetime(" + quotedName(column) + ") >= datetime(?)");
                    arguments.push_back(toSQLiteValue(*startDate));
                }
                if (endDate) {
                    conditions.push_back("datetime(" + quotedName(column) + ") <= datetime(?)");
                    arguments.push_back(toSQLiteValue(*endDate));
                }
                if (!conditions.empty())
                    contributions.push_back("(" + joined(conditions, " AND ") + ")");
            }
            // Without any bound, or in a table without date columns, nothing is selected; the
            // filter does not fall back to returning every row.
            if (contributions.empty())
                return std::vector<DatabaseRow>{};
            return connection.fetchAll("SELECT * FROM " + quotedName(table) + "\nWHERE " +
                                           joined(contributions, " OR "),
                                       arguments);
        });
    });
}

} // namespace quarn
