/*
 * Lets code written against DatabaseServiceType run with no database behind it. Creating,
 * inserting, deleting, searching and loading answer through futures that are already fulfilled,
 * while column reads, column updates, the row count and the key lookup answer directly on the
 * calling thread. Nothing is stored, so a row inserted or a value updated here cannot be read back
 * by a later call.
 */
#pragma once

#include "core/Services/DatabaseService/DatabaseServiceType.h"

namespace quarn {

// The case database service of tables that have no case database: every call
// returns at once with an empty or neutral result, touches no file and never
// fails, so selecting or searching such a table changes and reports nothing.
class MockDatabaseService final : public DatabaseServiceType {
public:
    // The future holds an empty list, whatever `from` contains.
    std::future<std::vector<std::filesystem::path>> createSQLiteDBsFromCSVs(std::filesystem::path from,
                                                                             std::filesystem::path to) override;
    std::future<std::vector<std::filesystem::path>> createUpdatedSQLiteDBsFromSQLites(
        std::filesystem::path from, std::filesystem::path to) override;
    std::future<void> convertCSVToSQLite(std::filesystem::path csvURL, std::filesystem::path dbURL) override;
    // Gives no path, as does the overload below that takes a TableRenderable, so a caller must
    // handle the absent result.
    std::future<std::optional<std::filesystem::path>> createSQLiteDB(std::string dbName, std::string tableName,
                                                                     std::vector<std::string> tableHeaders,
                                                                     FixedColumnOptions fixedColoumns,
                                                                     std::optional<std::vector<InputRow>> tableRows,
                                                                     std::filesystem::path to) override;
    std::future<std::optional<std::filesystem::path>> createSQLiteDB(std::string dbName, std::string tableName,
                                                                     const TableRenderable& table,
                                                                     FixedColumnOptions fixedColoumns,
                                                                     std::filesystem::path to) override;
    // Yields false rather than throwing, so a caller that branches on the result takes its false
    // path here.
    std::future<bool> insertRows(std::filesystem::path in, std::string tableName,
                                 std::vector<std::string> tableHeaders, std::vector<InputRow> tableRows,
                                 FixedColumnOptions fixedColumns, bool makeIDUnique) override;
    // The future is already fulfilled and carries no exception, so waiting on it returns normally
    // though no row was written.
    std::future<void> upsertRow(std::filesystem::path in, std::string tableName, std::vector<std::string> tableHeaders,
                                InputRow tableRows, FixedColumnOptions fixedColumns,
                                std::string conflictingColumn) override;
    // Yields false both with a `where` row and without one.
    std::future<bool> deleteRows(std::filesystem::path from, std::string tableName,
                                 std::optional<InputRow> where) override;
    using DatabaseServiceType::fetchColumnValues;
    // Declaring this name here would hide the base's other overloads of it; the using-declaration
    // above keeps them callable through this class.
    std::vector<SQLiteValue> fetchColumnValues(const std::optional<std::filesystem::path>& dbURL,
                                               const std::string& columnName) override;
    // This and the two updates below return void and have empty bodies, so an absent dbURL, an
    // unknown column or an empty key list passes silently.
    void updateColumnValueForRow(const std::optional<std::filesystem::path>& dbURL, const std::string& columnName,
                                 const SQLiteValue& newValue, const std::string& primaryKeyColumn,
                                 const SQLiteValue& primaryKeyValue) override;
    void updateColumnValueForAllRows(const std::optional<std::filesystem::path>& dbURL, const std::string& columnName,
                                     const SQLiteValue& newValue) override;
    void updateColumnValueForRows(const std::optional<std::filesystem::path>& dbURL, const std::string& columnName,
                                  const SQLiteValue& newValue, const std::string& primaryKeyColumn,
                                  const std::vector<SQLiteValue>& primaryKeyValues) override;
    // The search text is not looked at, so an empty text gives the same empty result as a real
    // one.
    std::future<RowsByTable> searchRows(std::vector<CaseTableReference> in, std::string searchText) override;
    // Gives 0 although loadSQLiteTableData gives one row, so the loaded rows cannot be sized from
    // this count.
    std::int64_t rowCount(const std::filesystem::path& dbURL) override;
    // No headers and one row without cells.
    std::future<SQLiteTableData> loadSQLiteTableData(std::filesystem::path dbURL,
                                                     std::optional<std::string> fromTable) override;
    // The bounds are not compared: two absent dates, or a start later than the end, still give an
    // empty result.
    std::future<RowsByTable> filterRowsInDateRange(std::vector<CaseTableReference> in, std::optional<Date> startDate,
                                                   std::optional<Date> endDate) override;
    // A row without cells, not an absent one.
    std::optional<DatabaseRow> fetchRowByPrimaryKey(const std::optional<std::filesystem::path>& dbURL,
                                                    const std::optional<std::string>& dbTableName,
                                                    const std::string& primaryKeyColumn,
                                                    const SQLiteValue& primaryKeyValue) override;
};

} // namespace quarn
