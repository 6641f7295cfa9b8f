/*
 * Answers the case database calls without opening a database: the parameters are left unnamed
 * because none of them is read. Calls that return a future go through the two small helpers below,
 * which hand back a future that already holds its value, so get() on it returns at once. The
 * remaining calls return a plain value or have an empty body. No state is kept between calls, so
 * their order does not matter.
 */
#include "core/Services/_Mocks/MockDatabaseService.h"

namespace quarn {

namespace fs = std::filesystem;

namespace {

// The value is set before the future is handed out, and the shared state outlives the local
// promise, so the future stays usable after the return and get() does not block.
template <typename Value>
std::future<Value> ready(Value value)
{
    std::promise<Value> promise;
    promise.set_value(std::move(value));
    return promise.get_future();
}

// std::promise<void>::set_value takes no argument, so the template above cannot serve the void
// case and this overload does.
std::future<void> ready()
{
    std::promise<void> promise;
    promise.set_value();
    return promise.get_future();
}

} // namespace

std::future<std::vector<fs::path>> MockDatabaseService::createSQLiteDBsFromCSVs(fs::path, fs::path)
{
    // The full type is spelled out because Value is deduced from the argument; a bare {} would
    // give the compiler nothing to deduce from.
    return ready(std::vector<fs::path>{});
}

std::future<std::vector<fs::path>> MockDatabaseService::createUpdatedSQLiteDBsFromSQLites(fs::path, fs::path)
{
    return ready(std::vector<fs::path>{});
}

std::future<void> MockDatabaseService::convertCSVToSQLite(fs::path, fs::path) { return ready(); }

std::future<std::optional<fs::path>> MockDatabaseService::createSQLiteDB(std::string, std::string,
                                                                         std::vector<std::string>, FixedColumnOptions,
                                                                         std::optional<std::vector<InputRow>>, fs::path)
{
    // The future holds an empty optional, so a caller has to test the result before using it as a
    // path.
    return ready(std::optional<fs::path>{});
}

std::future<std::optional<fs::path>> MockDatabaseService::createSQLiteDB(std::string, std::string,
                                                                         const TableRenderable&, FixedColumnOptions,
                                                                         fs::path)
{
    return ready(std::optional<fs::path>{});
}

std::future<bool> MockDatabaseService::insertRows(fs::path, std::string, std::vector<std::string>,
                                                  std::vector<InputRow>, FixedColumnOptions, bool)
{
    // The result is false whatever is passed, even for an empty row list.
    return ready(false);
}

std::future<void> MockDatabaseService::upsertRow(fs::path, std::string, std::vector<std::string>, InputRow,
                                                 FixedColumnOptions, std::string)
{
    return ready();
}

std::future<bool> MockDatabaseService::deleteRows(fs::path, std::string, std::optional<InputRow>)
{
    return ready(false);
}

std::vector<SQLiteValue> MockDatabaseService::fetchColumnValues(const std::optional<fs::path>&, const std::string&)
{
    return {};
}

void MockDatabaseService::updateColumnValueForRow(const std::optional<fs::path>&, const std::string&,
                                                  const SQLiteValue&, const std::string&, const SQLiteValue&)
{
}

void MockDatabaseService::updateColumnValueForAllRows(const std::optional<fs::path>&, const std::string&,
                                                      const SQLiteValue&)
{
}

void MockDatabaseService::updateColumnValueForRows(const std::optional<fs::path>&, const std::string&,
                                                   const SQLiteValue&, const std::string&,
                                                   const std::vector<SQLiteValue>&)
{
}

std::future<RowsByTable> MockDatabaseService::searchRows(std::vector<CaseTableReference>, std::string)
{
    return ready(RowsByTable{});
}

std::int64_t MockDatabaseService::rowCount(const fs::path&) { return 0; }

std::future<SQLiteTableData> MockDatabaseService::loadSQLiteTableData(fs::path, std::optional<std::string>)
{
    // The inner braces make a list of one default row; a plain {} in that place would give no rows
    // at all.
    return ready(SQLiteTableData{{}, {DatabaseRow{}}});
}

std::future<RowsByTable> MockDatabaseService::filterRowsInDateRange(std::vector<CaseTableReference>,
                                                                    std::optional<Date>, std::optional<Date>)
{
    return ready(RowsByTable{});
}

std::optional<DatabaseRow> MockDatabaseService::fetchRowByPrimaryKey(const std::optional<fs::path>&,
                                                                     const std::optional<std::string>&,
                                                                     const std::string&, const SQLiteValue&)
{
    // The optional is engaged, so a presence test succeeds for any key, even when the database
    // path or table name is absent.
    return DatabaseRow{};
}

} // namespace quarn
