#pragma once

#include "core/Models/Date.h"
#include "core/Services/DatabaseService/CaseDatabaseSchema.h"
#include "core/Services/DatabaseService/SQLiteValue.h"
#include "core/Services/ReportServices/TableProtocols.h"
#include "core/Utils/LocalizedDescription.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <future>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quarn {

// The errors the database service reports in its own words.
class DatabaseServiceError : public std::runtime_error {
public:
    enum class Kind { updateFailed, invalidDatabasePath };

    // "Database update failed: " and the underlying error's description.
    static DatabaseServiceError updateFailed(std::exception_ptr underlying);
    // "Database path is invalid or nil."
    static DatabaseServiceError invalidDatabasePath();

    Kind kind() const { return kind_; }
    // The error that made an update fail; empty for invalidDatabasePath.
    const std::exception_ptr& underlying() const { return underlying_; }

private:
    DatabaseServiceError(Kind kind, std::exception_ptr underlying, const std::string& description)
        : std::runtime_error(description), kind_(kind), underlying_(std::move(underlying))
    {
    }

    Kind kind_;
    std::exception_ptr underlying_;
};

// A case database and the name its results are filed under.
struct CaseTableReference {
    std::filesystem::path dbURL;
    std::string tableName;
};

// A whole table: the column names of its first row (in no particular order) and every row.
struct SQLiteTableData {
    std::vector<std::string> headers;
    std::vector<DatabaseRow> rows;
};

// Rows by the name their table is filed under.
using RowsByTable = std::map<std::string, std::vector<DatabaseRow>>;

// How the rest of the system reaches case databases: one SQLite file per result
// table, holding one table named like the file. The operations that return a
// future run off the calling thread; the others block it until they finish.
class DatabaseServiceType {
public:
    virtual ~DatabaseServiceType() = default;

    // Creating case databases and writing rows.
    virtual std::future<std::vector<std::filesystem::path>> createSQLiteDBsFromCSVs(std::filesystem::path from,
                                                                                     std::filesystem::path to) = 0;
    virtual std::future<std::vector<std::filesystem::path>> createUpdatedSQLiteDBsFromSQLites(
        std::filesystem::path from, std::filesystem::path to) = 0;
    virtual std::future<void> convertCSVToSQLite(std::filesystem::path csvURL, std::filesystem::path dbURL) = 0;
    virtual std::future<std::optional<std::filesystem::path>> createSQLiteDB(
        std::string dbName, std::string tableName, std::vector<std::string> tableHeaders,
        FixedColumnOptions fixedColoumns, std::optional<std::vector<InputRow>> tableRows,
        std::filesystem::path to) = 0;
    // The table's headers and rows are taken before the call returns.
    virtual std::future<std::optional<std::filesystem::path>> createSQLiteDB(std::string dbName,
                                                                             std::string tableName,
                                                                             const TableRenderable& table,
                                                                             FixedColumnOptions fixedColoumns,
                                                                             std::filesystem::path to) = 0;
    virtual std::future<bool> insertRows(std::filesystem::path in, std::string tableName,
                                         std::vector<std::string> tableHeaders, std::vector<InputRow> tableRows,
                                         FixedColumnOptions fixedColumns, bool makeIDUnique) = 0;
    virtual std::future<void> upsertRow(std::filesystem::path in, std::string tableName,
                                        std::vector<std::string> tableHeaders, InputRow tableRows,
                                        FixedColumnOptions fixedColumns, std::string conflictingColumn) = 0;

    // Queries and updates.
    virtual std::future<bool> deleteRows(std::filesystem::path from, std::string tableName,
                                         std::optional<InputRow> where) = 0;
    // The column's stored values, in row order.
    virtual std::vector<SQLiteValue> fetchColumnValues(const std::optional<std::filesystem::path>& dbURL,
                                                       const std::string& columnName) = 0;
    // The column's values as `Value`; a value that does not convert fails the call.
    template <typename Value>
    std::vector<Value> fetchColumnValues(const std::optional<std::filesystem::path>& dbURL,
                                         const std::string& columnName)
    {
        std::vector<Value> values;
        for (const auto& stored : fetchColumnValues(dbURL, columnName))
            values.push_back(SQLiteValueDecoder<Value>::decode(stored));
        return values;
    }
    virtual void updateColumnValueForRow(const std::optional<std::filesystem::path>& dbURL,
                                         const std::string& columnName, const SQLiteValue& newValue,
                                         const std::string& primaryKeyColumn,
                                         const SQLiteValue& primaryKeyValue) = 0;
    virtual void updateColumnValueForAllRows(const std::optional<std::filesystem::path>& dbURL,
                                             const std::string& columnName, const SQLiteValue& newValue) = 0;
    virtual void updateColumnValueForRows(const std::optional<std::filesystem::path>& dbURL,
                                          const std::string& columnName, const SQLiteValue& newValue,
                                          const std::string& primaryKeyColumn,
                                          const std::vector<SQLiteValue>& primaryKeyValues) = 0;
    virtual std::future<RowsByTable> searchRows(std::vector<CaseTableReference> in, std::string searchText) = 0;
    virtual std::int64_t rowCount(const std::filesystem::path& dbURL) = 0;
    virtual std::future<SQLiteTableData> loadSQLiteTableData(std::filesystem::path dbURL,
                                                             std::optional<std::string> fromTable) = 0;
    virtual std::future<RowsByTable> filterRowsInDateRange(std::vector<CaseTableReference> in,
                                                           std::optional<Date> startDate,
                                                           std::optional<Date> endDate) = 0;
    virtual std::optional<DatabaseRow> fetchRowByPrimaryKey(const std::optional<std::filesystem::path>& dbURL,
                                                            const std::optional<std::string>& dbTableName,
                                                            const std::string& primaryKeyColumn,
                                                            const SQLiteValue& primaryKeyValue) = 0;
};

} // namespace quarn
