#pragma once

#include "core/Services/DatabaseService/DatabaseServiceType.h"
#include "core/Services/ReportServices/TableProtocols.h"
#include "core/Utils/SerialQueue.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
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
//
// A change of the bookmarks that takes a pass over many rows (a bookmark-all of
// more rows than are filtered at once) is made on the table's worker and swapped
// in on the main thread later; every bookmark change asked for meanwhile is made
// there after it, in the order asked, and selectedRowIDs reads as before them
// until they land. Neither the table nor its destruction ever waits for that
// worker or for the database: both run on after the table has gone, and the
// program waits for them only as it ends.
// Make tables with std::make_shared (filtering holds them weakly).
class ResultTable : public TableDataType {
public:
    // Without `selectedRowIDs` the bookmarks are the rows whose "Bookmarked" cell
    // reads as the integer 1 ("1", "+1", "001"); isSelectAll is taken as given.
    ResultTable(UUID id, std::string name, std::optional<std::filesystem::path> dbURL,
                std::vector<std::string> headers, TableRows rows, bool isSelectAll,
                std::optional<std::set<std::string>> selectedRowIDs, std::shared_ptr<DatabaseServiceType> dbService,
                std::int64_t rowCount);
    ~ResultTable() override;

    // The service that writes the table's database.
    const std::shared_ptr<DatabaseServiceType>& dbService() const { return dbService_; }
    // Rows of the database table, as its creator counted them.
    std::int64_t rowCount() const { return rowCount_; }

    // A new table with this one's fields and bookmarks, those of every change
    // asked for before included, and its own filtering state. Safe on any
    // thread, and never waits for the main thread: the bookmarks are copied on
    // the calling thread, or on the table's worker once the changes before the
    // copy have been made there.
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
    void setSelectedRowIDs(std::set<std::string> ids) override;
    void setSingleRowSelected(const std::string& rowID, bool selected,
                              std::function<void(bool isSelected)> applied = {}) override;
    // The same as selectAll; with more shown rows than are filtered at once, the
    // new bookmarks are built on the worker and swapped in on the main thread.
    void selectAllInBackground(bool select, bool updateDB, std::function<void()> applied) override;
    // More rows than are filtered at once, or any while changes are in flight,
    // are counted on the worker.
    void countSelectedRows(SharedTableRows rows, std::function<void(std::size_t)> counted) override;

    // Sorts the headers by plain text comparison and returns the table.
    ResultTable& withSortedHeaders();

    // Queue a write of the "Bookmarked" column of every row, of the rows with the
    // given ids ("Record No."), or of one row.
    void updateSelectionInDB(bool value);
    void updateColumnValueForRowsInDB(const std::vector<std::string>& rowIDs, const SQLiteValue& newValue,
                                      const std::string& columnName);
    void updateColumnValueForRowInDB(const std::string& rowID, const SQLiteValue& newValue,
                                     const std::string& columnName);
    // Blocks until every change and write asked for so far has been made.
    void waitUntilWrittenToDatabase();

    // Tables are equal when their headers are.
    friend bool operator==(const ResultTable& a, const ResultTable& b) { return a.headers() == b.headers(); }

private:
    struct BookmarkChange;
    class Worker;
    // Makes `change` at once when `atOnce` and nothing else is in flight or
    // reads the bookmarks, else on the worker after what is in flight.
    void makeChange(BookmarkChange change, bool atOnce);
    // Takes the bookmarks a change made on the worker; on the main thread.
    void land(std::shared_ptr<std::set<std::string>> changed, bool isSelectAll);
    // The change of one row's bookmark (to `selected`, or toggled); `applied`
    // hears the row's resulting state.
    BookmarkChange rowChange(const std::string& rowID, std::optional<bool> selected,
                             std::function<void(bool isSelected)> applied);
    // Whether that change needs a pass over the rows to settle isSelectAll.
    bool rowChangeTakesAPass(const std::string& rowID, std::optional<bool> selected) const;
    // Bookmarks or clears the rows shown now.
    BookmarkChange shownRowsChange(bool select, bool updateDB, std::function<void()> applied);
    // Adds the shown rows' ids to `ids`, or removes them; the ids that changed.
    static std::vector<std::string> changeSelection(std::set<std::string>& ids, const TableRows& shown, bool select);
    // Whether `ids` hold the id of every row.
    static bool coversEveryRow(const std::set<std::string>& ids, const TableRows& rows);
    // isSelectAll after selectAll(select) made `ids` the bookmarks.
    static bool coversAllRows(const std::set<std::string>& ids, const TableRows& shown, const TableRows& rows,
                              bool select);

    std::shared_ptr<DatabaseServiceType> dbService_;
    std::int64_t rowCount_;
    std::shared_ptr<Worker> worker_;
    // Guarded by fieldsMutex(): changes sent to the worker that have not landed
    // yet, and copies reading the bookmarks on their own thread. While either is
    // above zero, the bookmarks are not changed in place.
    int changesInFlight_ = 0;
    int copiesReading_ = 0;
};

// True when the text is an optional sign and decimal digits whose value is 1.
bool isBookmarkedCell(std::string_view text);

} // namespace quarn

template <>
struct std::hash<quarn::ResultTable> {
    // The hash of the header list.
    std::size_t operator()(const quarn::ResultTable& table) const noexcept;
};
