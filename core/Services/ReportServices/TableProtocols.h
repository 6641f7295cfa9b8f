#pragma once

// How result tables are described, so that the code that shows, filters,
// bookmarks and reports them does not depend on where the rows come from.

#include "core/Models/Date.h"
#include "core/Models/ObservableObject.h"
#include "core/Models/RowCells.h"
#include "core/Models/UUID.h"
#include "core/Utils/SerialQueue.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarn {

// One row of a table: an id unique within its table and cell texts by column title.
class TableRowRenderable {
public:
    virtual ~TableRowRenderable() = default;

    virtual const std::string& id() const = 0;
    // The cell texts by column title; the view shares the row's storage, so it stays valid on its own.
    virtual CellTexts data() const = 0;
    // The row takes storage of its own for the new cells; rows it shared storage with keep theirs.
    virtual void setData(RowData data) = 0;
    // The cell's text; the empty text when the row has no such cell.
    virtual std::string cellValue(std::string_view columnTitle) const = 0;

    // The cell "Note".
    std::string noteValue() const;
    // A note of blanks counts as a note.
    bool hasNote() const;
    // The first of "Record Source", "Attachment Path" and "Source" that is not empty.
    std::optional<std::string> previewPath() const;
};

// Rows are shared immutable values: a list of them is cheap to copy and may be
// handed to another thread. A row is changed by putting a new one in its place.
using TableRow = std::shared_ptr<const TableRowRenderable>;
using TableRows = std::vector<TableRow>;
// A list of rows that is never changed once made, so the data, its views and
// its filter and sort runs share one: handing on a million rows copies one pointer.
using SharedTableRows = std::shared_ptr<const TableRows>;

// A whole table, read only.
class TableRenderable {
public:
    virtual ~TableRenderable() = default;
    virtual const std::vector<std::string>& headers() const = 0;
    virtual const TableRows& rows() const = 0;
};

// The view that shows a TableDataType, told when one row has changed.
class TableDataDelegate {
public:
    virtual ~TableDataDelegate() = default;
    // Takes `row` in place of the row with its id and redraws the cell of `columnTitle`.
    virtual void updateRow(const TableRow& row, const std::string& columnTitle) = 0;
};

// A scheduled background filtering run; one that is cancelled before it starts never runs.
class SearchWorkItem {
public:
    void cancel() { cancelled_ = true; }
    bool isCancelled() const { return cancelled_; }

private:
    std::atomic<bool> cancelled_ = false;
};

// Observable table data with bookmarks (the selection) and a search and date
// filter, as the kit's results table shows it. A main-thread object, owned
// through std::shared_ptr: background filtering holds it weakly. Its published
// fields are isSelectAll and selectedRowIDs. The main thread writes the fields
// that a copy of the table reads (name, dbURL, headers, rows, isSelectAll and
// the bookmarks) under fieldsMutex(), so that a copy may be taken on another
// thread; its own reads take no lock.
class TableDataType : public TableRenderable,
                      public ObservableObject,
                      public std::enable_shared_from_this<TableDataType> {
public:
    // Tables larger than this are filtered on searchQueue, smaller ones at once.
    static constexpr std::size_t largestRowCountFilteredAtOnce = 1000;
    static constexpr std::size_t largestColumnCountFilteredAtOnce = 12;

    TableDataType(UUID id, std::string name, std::optional<std::filesystem::path> dbURL,
                  std::vector<std::string> headers, TableRows rows, bool isSelectAll,
                  std::set<std::string> selectedRowIDs);
    TableDataType(const TableDataType&) = delete;
    TableDataType& operator=(const TableDataType&) = delete;

    const UUID& id() const { return id_; }
    const std::string& name() const { return name_; }
    void setName(std::string name);
    const std::optional<std::filesystem::path>& dbURL() const { return dbURL_; }
    void setDbURL(std::optional<std::filesystem::path> dbURL);
    const std::vector<std::string>& headers() const override { return headers_; }
    void setHeaders(std::vector<std::string> headers);
    const TableRows& rows() const override { return *rows_; }
    const SharedTableRows& sharedRows() const { return rows_; }
    void setRows(TableRows rows) { setSharedRows(std::make_shared<const TableRows>(std::move(rows))); }
    void setSharedRows(SharedTableRows rows);

    bool isSelectAll() const { return isSelectAll_; }
    void setIsSelectAll(bool isSelectAll);
    ChangeSignal<bool>& isSelectAllPublisher() { return isSelectAllPublisher_; }
    // Ids of the bookmarked rows.
    const std::set<std::string>& selectedRowIDs() const { return *selectedRowIDs_; }
    // Makes `ids` the bookmarks. A table whose bookmark changes are still being
    // made in the background makes this one after them.
    virtual void setSelectedRowIDs(std::set<std::string> ids) { replaceSelectedRowIDs(std::move(ids)); }
    ChangeSignal<std::set<std::string>>& selectedRowIDsPublisher() { return selectedRowIDsPublisher_; }

    // The parameters of the last filtering.
    const std::string& lastSearchText() const { return lastSearchText_; }
    const std::optional<Date>& lastStartDate() const { return lastStartDate_; }
    const std::optional<Date>& lastEndDate() const { return lastEndDate_; }
    bool lastIsDateFilterEnabled() const { return lastIsDateFilterEnabled_; }

    // The rows the last filtering kept: what a view shows.
    const TableRows& filteredRows() const { return *filteredRows_; }
    const SharedTableRows& sharedFilteredRows() const { return filteredRows_; }
    void setFilteredRows(TableRows rows) { filteredRows_ = std::make_shared<const TableRows>(std::move(rows)); }
    void setSharedFilteredRows(SharedTableRows rows) { filteredRows_ = std::move(rows); }

    // The background run scheduled last, also once it has finished.
    const std::shared_ptr<SearchWorkItem>& searchWorkItem() const { return searchWorkItem_; }
    // True while the filtering asked for last runs on searchQueue and its result
    // has not been published yet (one that a later filtering overtook never is).
    bool isFilteringInBackground() const { return backgroundFilterGeneration_ == filterGeneration_; }
    // Filtering, sorting and other work on the table's rows; its tasks hold
    // what they use, since they run on after the table has gone.
    SerialQueue& searchQueue() { return searchQueue_; }

    // The view showing the data, held weakly.
    std::shared_ptr<TableDataDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<TableDataDelegate>& delegate) { delegate_ = delegate; }

    // Recomputes filteredRows from rows: a search text (case-insensitive, in any
    // cell) and, with the flag, a date range over the cells that read as dates.
    // Called on the main thread. An empty search without the date flag resets on
    // the main thread later; an unchanged request with a non-empty result only
    // completes; small tables are filtered at once, larger ones on searchQueue
    // with the result published on the main thread. A result is published only
    // when no later filtering was asked for since.
    void performFiltering(const std::string& searchText, bool isDateFilterEnabled, std::optional<Date> startDate,
                          std::optional<Date> endDate, std::function<void()> onStart = {},
                          std::function<void()> onCompletion = {});

    // Inverts isSelectAll; with updateDB, stores the change in the table's database.
    virtual void toggleSelectAll(bool updateDB) = 0;
    // Selects the row if it is not selected, else deselects it.
    virtual void toggleSingleRow(const std::string& rowID) = 0;
    // Selects or clears the rows of filteredRows; with updateDB, also in the database.
    virtual void selectAll(bool select, bool updateDB) = 0;

    // Bookmark changes that a table may make after others still in flight, in
    // the order asked, without the caller waiting: until a change lands,
    // selectedRowIDs reads as before it. `applied` is called on the main thread
    // once the change has been made, also when the table has gone by then.
    //
    // Gives one row the bookmark state `selected`, toggling it only when it
    // differs then, and tells `applied` the row's resulting state.
    virtual void setSingleRowSelected(const std::string& rowID, bool selected,
                                      std::function<void(bool isSelected)> applied = {});
    // As selectAll, then calls `applied`. A table may build the new bookmarks of
    // many rows in the background and swap them in later on the main thread.
    virtual void selectAllInBackground(bool select, bool updateDB, std::function<void()> applied);
    // Tells `counted`, on the main thread, how many of `rows` are bookmarked, as
    // the bookmarks stand once the changes asked for before have landed; at once
    // when the table can count them at once.
    virtual void countSelectedRows(SharedTableRows rows, std::function<void(std::size_t)> counted);

protected:
    // Guards the writes of the fields that a copy reads on another thread.
    std::mutex& fieldsMutex() const { return fieldsMutex_; }
    // Changes selectedRowIDs in place: `change` inserts and erases the ids that
    // change instead of building a new set of every bookmarked id.
    template <typename Change>
    void changeSelectedRowIDs(Change&& change)
    {
        objectWillChange.send();
        {
            const std::lock_guard lock(fieldsMutex_);
            std::forward<Change>(change)(*selectedRowIDs_);
        }
        selectedRowIDsPublisher_.send(*selectedRowIDs_);
    }
    // Makes `ids` the bookmarks in place of the set that held them.
    void replaceSelectedRowIDs(std::set<std::string> ids);
    // The bookmarks as a shared set, for a worker that reads them while nothing changes them.
    const std::shared_ptr<std::set<std::string>>& sharedSelectedRowIDs() const { return selectedRowIDs_; }
    // Takes `ids` as the set of bookmarks (and `isSelectAll`), telling the
    // observers; returns the set that held them.
    std::shared_ptr<std::set<std::string>> swapSelectedRowIDs(std::shared_ptr<std::set<std::string>> ids,
                                                               bool isSelectAll);
    // The ids of `rows` among `ids`.
    static std::size_t countAmong(const std::set<std::string>& ids, const TableRows& rows);
    // The rows, the filtered rows and the bookmarks, taken out of the table as
    // it goes, so that they are freed where the taker lets them go.
    std::vector<std::shared_ptr<const void>> takeLargeFields();

private:
    // The rows that pass the search text and the date conditions, in order.
    static SharedTableRows applyFiltersWithPredicate(const SharedTableRows& rows, const std::string& searchText,
                                                     bool isDateFilterEnabled, std::optional<Date> startDate,
                                                     std::optional<Date> endDate);
    void publishFilteredRows(std::uint64_t generation, SharedTableRows rows, const std::function<void()>& onCompletion);

    mutable std::mutex fieldsMutex_;
    UUID id_;
    std::string name_;
    std::optional<std::filesystem::path> dbURL_;
    std::vector<std::string> headers_;
    SharedTableRows rows_;
    bool isSelectAll_;
    ChangeSignal<bool> isSelectAllPublisher_;
    // Shared, so that a worker reading it keeps it when the table goes first.
    std::shared_ptr<std::set<std::string>> selectedRowIDs_;
    ChangeSignal<std::set<std::string>> selectedRowIDsPublisher_;
    std::string lastSearchText_;
    std::optional<Date> lastStartDate_;
    std::optional<Date> lastEndDate_;
    bool lastIsDateFilterEnabled_ = false;
    SharedTableRows filteredRows_ = std::make_shared<const TableRows>();
    std::shared_ptr<SearchWorkItem> searchWorkItem_;
    std::weak_ptr<TableDataDelegate> delegate_;
    // Counts the filterings asked for; a result made for an older one is dropped.
    std::uint64_t filterGeneration_ = 0;
    // The filtering whose background run has still to publish its result.
    std::optional<std::uint64_t> backgroundFilterGeneration_;
    SerialQueue searchQueue_{"com.quarn.search", SerialQueue::Ending::runInBackground};
};

} // namespace quarn
