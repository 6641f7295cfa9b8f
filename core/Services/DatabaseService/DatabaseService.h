/*
 * Implements the DatabaseServiceType interface for case databases on SQLite. File creation, bulk
 * row changes, searching, filtering and whole-table loading return futures, while column reads and
 * updates, row counts and single-row lookups return directly, so the caller waits for them. Calls
 * are tied together only by the database path handed to each one, so work that depends on a
 * created or changed database must first wait for the earlier future.
 */
#pragma once

#include "core/Services/DatabaseService/DatabaseServiceType.h"
#include "core/Services/FileManagerService.h"

#include <string_view>

namespace quarn {

// The case databases over SQLite. It keeps no state and no open connection:
// every operation opens its own connection, runs its writes in one transaction
// and reads with read-only access. Names from headers and file names are always
// quoted and values always bound, so no data can change what a statement does.
// The asynchronous operations capture the service: keep it alive until their
// futures are ready.
class DatabaseService : public DatabaseServiceType {
public:
    // These five names alias the constants in CaseColumnKeys, so a key is changed there and not
    // here. A string_view does not own its text; build a std::string from it where a function
    // takes const std::string&.
    static constexpr std::string_view recordNoKey = CaseColumnKeys::recordNoKey;
    static constexpr std::string_view bookmarkKey = CaseColumnKeys::bookmarkKey;
    static constexpr std::string_view noteKey = CaseColumnKeys::noteKey;
    static constexpr std::string_view tagKey = CaseColumnKeys::tagKey;
    static constexpr std::string_view pluginRecordNoKey = CaseColumnKeys::pluginRecordNoKey;

    // A key list is updated with one statement per this many keys.
    static constexpr std::ptrdiff_t updateChunkSize = 900;
    // A search puts at most this many columns into one SELECT.
    static constexpr std::ptrdiff_t searchChunkSize = 200;

    // The default argument makes this the default constructor too, and explicit stops a
    // FileManagerService from silently converting into a database service.
    explicit DatabaseService(FileManagerService fileManagerService = FileManagerService());

    std::future<std::vector<std::filesystem::path>> createSQLiteDBsFromCSVs(std::filesystem::path from,
                                                                             std::filesystem::path to) override;
    std::future<std::vector<std::filesystem::path>> createUpdatedSQLiteDBsFromSQLites(
        std::filesystem::path from, std::filesystem::path to) override;
    // A future<void> carries no result, so completion or a stored exception is all it can report;
    // call get() to learn of a failure.
    std::future<void> convertCSVToSQLite(std::filesystem::path csvURL, std::filesystem::path dbURL) override;
    // The rows are optional, so passing no rows is distinct from passing an empty list. The result
    // is optional as well: test it before using the path.
    std::future<std::optional<std::filesystem::path>> createSQLiteDB(
        std::string dbName, std::string tableName, std::vector<std::string> tableHeaders,
        FixedColumnOptions fixedColoumns, std::optional<std::vector<InputRow>> tableRows,
        std::filesystem::path to) override;
    // Overload resolution picks this version by its third argument, a TableRenderable in place of
    // separate headers and rows.
    std::future<std::optional<std::filesystem::path>> createSQLiteDB(std::string dbName, std::string tableName,
                                                                     const TableRenderable& table,
                                                                     FixedColumnOptions fixedColoumns,
                                                                     std::filesystem::path to) override;
    std::future<bool> insertRows(std::filesystem::path in, std::string tableName,
                                 std::vector<std::string> tableHeaders, std::vector<InputRow> tableRows,
                                 FixedColumnOptions fixedColumns, bool makeIDUnique) override;
    // Despite its plural name, tableRows is a single InputRow.
    std::future<void> upsertRow(std::filesystem::path in, std::string tableName,
                                std::vector<std::string> tableHeaders, InputRow tableRows,
                                FixedColumnOptions fixedColumns, std::string conflictingColumn) override;

    std::future<bool> deleteRows(std::filesystem::path from, std::string tableName,
                                 std::optional<InputRow> where) override;
    using DatabaseServiceType::fetchColumnValues;
    // The using-declaration above keeps the base class overloads of this name callable on a
    // DatabaseService; without it this override would hide them.
    std::vector<SQLiteValue> fetchColumnValues(const std::optional<std::filesystem::path>& dbURL,
                                               const std::string& columnName) override;
    void updateColumnValueForRow(const std::optional<std::filesystem::path>& dbURL, const std::string& columnName,
                                 const SQLiteValue& newValue, const std::string& primaryKeyColumn,
                                 const SQLiteValue& primaryKeyValue) override;
    // Takes no key, unlike its two neighbours, so the new value overwrites the column in the whole
    // table.
    void updateColumnValueForAllRows(const std::optional<std::filesystem::path>& dbURL,
                                     const std::string& columnName, const SQLiteValue& newValue) override;
    // Keys are split by updateChunkSize: 2000 keys need three statements, of 900, 900 and 200.
    // They share one transaction, so a failure in the last one must also undo the first two.
    void updateColumnValueForRows(const std::optional<std::filesystem::path>& dbURL, const std::string& columnName,
                                  const SQLiteValue& newValue, const std::string& primaryKeyColumn,
                                  const std::vector<SQLiteValue>& primaryKeyValues) override;
    // Columns are split by searchChunkSize: a table with 450 columns needs three SELECTs, of 200,
    // 200 and 50. One row can match in more than one of them, so their results can overlap.
    std::future<RowsByTable> searchRows(std::vector<CaseTableReference> in, std::string searchText) override;
    std::int64_t rowCount(const std::filesystem::path& dbURL) override;
    std::future<SQLiteTableData> loadSQLiteTableData(std::filesystem::path dbURL,
                                                     std::optional<std::string> fromTable) override;
    // Each bound is optional on its own, so a range can be given with only a start or only an end.
    std::future<RowsByTable> filterRowsInDateRange(std::vector<CaseTableReference> in,
                                                   std::optional<Date> startDate,
                                                   std::optional<Date> endDate) override;
    // An empty optional means there is no row to return, so check it before reading columns.
    std::optional<DatabaseRow> fetchRowByPrimaryKey(const std::optional<std::filesystem::path>& dbURL,
                                                    const std::optional<std::string>& dbTableName,
                                                    const std::string& primaryKeyColumn,
                                                    const SQLiteValue& primaryKeyValue) override;

private:
    // Rows arrive here as plain SQLiteValue lists, not as InputRow, so callers convert first. The
    // cells carry no column names, which leaves their position as the only link to a column.
    std::optional<std::filesystem::path> createDatabase(const std::string& dbName, const std::string& tableName,
                                                        const std::vector<std::string>& headers,
                                                        FixedColumnOptions options,
                                                        const std::vector<std::vector<SQLiteValue>>& rows,
                                                        const std::filesystem::path& folder) const;

    // The only data member. Asynchronous operations capture the service and may overlap, so any
    // mutable state added beside it would need its own locking.
    FileManagerService fileManagerService_;
};

} // namespace quarn
