#pragma once

#include "core/Services/DatabaseService/DatabaseServiceType.h"
#include "core/Services/ReportServices/TableProtocols.h"
#include "core/Utils/SerialQueue.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quarn {

class DatabaseService;

// One plugin's result table as a case shows it: column titles, all rows, the
// bookmarked rows (selectedRowIDs) and the rows the current filter keeps. Rows
// of a table with a case database carry their "Record No." as id, and their
// bookmarks are kept in the database's "Bookmarked" column as well as in memory:
// each selection change writes exactly the rows whose state changed. Database
// writes run in order on the table's own write queue, so the main thread never
// waits for the disk; a write that fails is logged as an error.
// Make tables with std::make_shared (filtering holds them weakly).
class ResultTable : public TableDataType {
public:
    // Without `selectedRowIDs` the bookmarks are the rows whose "Bookmarked" cell
    // reads as the integer 1 ("1", "+1", "001"); isSelectAll is taken as given.
    ResultTable(UUID id, std::string name, std::optional<std::filesystem::path> dbURL,
                std::vector<std::string> headers, TableRows rows, bool isSelectAll,
                std::optional<std::set<std::string>> selectedRowIDs, std::shared_ptr<DatabaseServiceType> dbService,
                std::int64_t rowCount);
    // Waits for the queued database writes.
    ~ResultTable() override;

    // The service that writes the table's database.
    const std::shared_ptr<DatabaseServiceType>& dbService() const { return dbService_; }
    // Rows of the database table, as its creator counted them.
    std::int64_t rowCount() const { return rowCount_; }

    // A new table with this one's fields and bookmarks, those of changes still
    // being applied included, and its own filtering state. Safe on any thread:
    // the copy is taken on the main thread, which a caller on another thread (a
    // report) waits for, so the main thread must not wait for that caller. The
    // main thread itself never waits for a selection still being built then: the
    // copy is taken once it has been applied. On the main thread the copy is
    // taken at once, after waiting for such a selection.
    std::shared_ptr<ResultTable> makeCopy();

    // Sample tables for previews, on a sample database service that writes
    // nothing. mock(): one shared table of four files; wideMock(): a new table of
    // 15 columns and `rowCount` rows of random sample values, every tenth row
    // with a very long "Comments" cell; empty(): a new table without rows on the
    // given service.
    static const std::shared_ptr<ResultTable>& mock();
    static std::shared_ptr<ResultTable> wideMock(std::size_t rowCount);
    static std::shared_ptr<ResultTable> empty(std::shared_ptr<DatabaseService> dbService);

    // Inverts isSelectAll; the bookmarks stay as they are, in memory and in the database.
    void toggleSelectAll(bool updateDB) override;
    // Bookmarks or un-bookmarks one row, and writes its new state.
    void toggleSingleRow(const std::string& rowID) override;
    // Bookmarks every row of filteredRows (the other bookmarks stay), or removes
    // their bookmarks; with updateDB the rows that changed are written.
    void selectAll(bool select, bool updateDB) override;
    // The same; with more shown rows than are filtered at once, the new bookmarks
    // are built on a worker and swapped in on the main thread.
    void selectAllInBackground(bool select, bool updateDB, std::function<void()> applied) override;

    // Sorts the headers by plain text comparison and returns the table.
    ResultTable& withSortedHeaders();

    // Queue a write of the "Bookmarked" column of every row, of the rows with the
    // given ids ("Record No."), or of one row.
    void updateSelectionInDB(bool value);
    void updateColumnValueForRowsInDB(const std::vector<std::string>& rowIDs, const SQLiteValue& newValue,
                                      const std::string& columnName);
    void updateColumnValueForRowInDB(const std::string& rowID, const SQLiteValue& newValue,
                                     const std::string& columnName);
    // Blocks until every write queued so far has been made.
    void waitUntilWrittenToDatabase();

    // Tables are equal when their headers are.
    friend bool operator==(const ResultTable& a, const ResultTable& b) { return a.headers() == b.headers(); }

protected:
    void finishSelectionInBackground() override;
    void afterSelectionInBackground(std::function<void(bool tableStays)> work) override;

private:
    // The bookmarks a selectAll makes, the ids whose state it changes (as keys
    // of the database rows) and the resulting isSelectAll.
    struct SelectionChange {
        std::set<std::string> ids;
        std::vector<SQLiteValue> changedKeys;
        bool isSelectAll = false;
    };
    struct PendingSelection {
        std::future<std::shared_ptr<SelectionChange>> change;
        bool select = false;
        bool updateDB = false;
        std::function<void()> applied;
        // What was asked after it, run once it has been applied.
        std::vector<std::function<void(bool tableStays)>> then;
    };
    // Adds the shown rows' ids to `ids`, or removes them; the ids that changed.
    static std::vector<std::string> changeSelection(std::set<std::string>& ids, const TableRows& shown, bool select);
    // isSelectAll after selectAll(select) made `ids` the bookmarks: true when they cover `rows`.
    static bool coversAllRows(const std::set<std::string>& ids, const TableRows& shown, const TableRows& rows,
                              bool select);
    // Applies a selection still being built, then what waits for it; tells the
    // callers only when the table stays.
    void applyPendingSelection(bool tableStays);
    void applySelectionChange(SelectionChange change, bool select, bool updateDB);
    // The copy of makeCopy, taken on the main thread with no selection being built.
    std::shared_ptr<ResultTable> copyAsItIs() const;
    void refreshIsSelectAll();
    void writeToDatabase(std::function<void(DatabaseServiceType&)> write, std::string failurePrefix);

    std::shared_ptr<DatabaseServiceType> dbService_;
    std::int64_t rowCount_;
    std::unique_ptr<SerialQueue> databaseWrites_; // made on the first write
    std::optional<PendingSelection> pendingSelection_;
    // Builds selections and frees replaced ones; ends its runs before the bookmarks they read go.
    std::unique_ptr<SerialQueue> selectionBuilds_;
};

// True when the text is an optional sign and decimal digits whose value is 1.
bool isBookmarkedCell(std::string_view text);

} // namespace quarn

template <>
struct std::hash<quarn::ResultTable> {
    // The hash of the header list.
    std::size_t operator()(const quarn::ResultTable& table) const noexcept;
};
