#include "core/Models/ResultTable.h"

#include "core/Extensions/StringExtensions.h"
#include "core/Utils/MainThread.h"
#include "core/Utils/QLogger.h"

#include "core/Utils/IcuSupport.h"

#include <unicode/normalizer2.h>

#include <algorithm>
#include <future>

namespace quarn {

bool isBookmarkedCell(std::string_view text) { return parseDecimalInteger(text) == 1; }

namespace {

std::set<std::string> bookmarkedRowIDs(const TableRows& rows)
{
    std::set<std::string> ids;
    for (const auto& row : rows)
        if (isBookmarkedCell(row->cellValue(CaseColumnKeys::bookmarkKey)))
            ids.insert(row->id());
    return ids;
}

std::vector<SQLiteValue> keyValues(const std::vector<std::string>& ids)
{
    return {ids.begin(), ids.end()};
}

// Canonically composed, so that texts the platform treats as equal sort together.
std::string composed(const std::string& text)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return text;
    const icu::UnicodeString normalized = nfc->normalize(icu_support::fromUtf8(text), status);
    return U_SUCCESS(status) ? icu_support::toUtf8(normalized) : text;
}

} // namespace

// A change of the bookmarks, made on them as they stand after every change
// asked for before it: at once on the main thread, or on the worker, in which
// case it holds everything it uses, since the table may be gone by then. It
// queues its own database write and gives what to tell on the main thread
// once it has landed.
struct ResultTable::BookmarkChange {
    // The bookmarks may change (not so for a count or a copy, nor for isSelectAll alone).
    bool altersBookmarks = true;
    // Whether `make` changes these bookmarks; when not, the worker makes it on them in place.
    std::function<bool(const std::set<std::string>& ids)> changes = [](const std::set<std::string>&) { return true; };
    // `make` sets the bookmarks whatever they were: the worker does not copy them first.
    bool replacesAll = false;
    std::function<std::function<void()>(std::set<std::string>& ids, bool& isSelectAll)> make;
};

// The table's background work: the bookmark changes made after others still in
// flight, and the database writes. Shared with its queued work, so that work
// runs on after the table has gone.
class ResultTable::Worker : public std::enable_shared_from_this<Worker> {
public:
    explicit Worker(std::shared_ptr<DatabaseServiceType> service) : service_(std::move(service)) {}

    // Makes `change` after the changes queued before it, on `base` when it is
    // the first of them, and lands it on `table` on the main thread.
    void make(BookmarkChange change, std::shared_ptr<std::set<std::string>> base, bool baseIsSelectAll,
              std::weak_ptr<TableDataType> table)
    {
        changes_.async([self = shared_from_this(), change = std::move(change), base = std::move(base), baseIsSelectAll,
                        table = std::move(table)]() mutable {
            Bookmarks& now = self->latest_;
            if (base)
                now = {std::move(base), baseIsSelectAll};
            std::shared_ptr<std::set<std::string>> changed;
            std::function<void()> tell;
            if (change.changes(*now.ids)) {
                changed = change.replacesAll ? std::make_shared<std::set<std::string>>()
                                             : std::make_shared<std::set<std::string>>(*now.ids);
                tell = change.make(*changed, now.isSelectAll);
                now.ids = changed;
            } else {
                tell = change.make(*now.ids, now.isSelectAll);
            }
            mainThread::async([self, table = std::move(table), changed = std::move(changed),
                               isSelectAll = now.isSelectAll, tell = std::move(tell)]() mutable {
                if (const auto shown = std::static_pointer_cast<ResultTable>(table.lock()))
                    shown->land(std::move(changed), isSelectAll);
                else if (changed)
                    self->release({std::move(changed)});
                if (tell)
                    tell();
            });
        });
    }

    // Queues a database write after those before it; a failure is logged with `failurePrefix`.
    void write(std::function<void(DatabaseServiceType&)> write, std::string failurePrefix)
    {
        writes_.async([service = service_, write = std::move(write), failurePrefix = std::move(failurePrefix)] {
            try {
                write(*service);
            } catch (...) {
                // The bookmark stays in memory; the examiner must learn that it was not stored.
                QLogger::log(failurePrefix + localizedDescription(std::current_exception()), QLogger::LogLevel::error);
            }
        });
    }

    // The writes of one column: of every row, of the rows with the given keys ("Record No."), of one row.
    void writeAllRows(std::optional<std::filesystem::path> dbURL, std::string column, SQLiteValue value)
    {
        write(
            [dbURL = std::move(dbURL), column = std::move(column), value = std::move(value)](DatabaseServiceType& service) {
                service.updateColumnValueForAllRows(dbURL, column, value);
            },
            "Error updateSelectionInDB ");
    }
    void writeRows(std::optional<std::filesystem::path> dbURL, std::string column, std::vector<SQLiteValue> keys,
                   SQLiteValue value)
    {
        write(
            [dbURL = std::move(dbURL), column = std::move(column), keys = std::move(keys),
             value = std::move(value)](DatabaseServiceType& service) {
                service.updateColumnValueForRows(dbURL, column, value, std::string(CaseColumnKeys::recordNoKey), keys);
            },
            "Error updateFilteredRowsSelectionInDB ");
    }
    void writeRow(std::optional<std::filesystem::path> dbURL, std::string column, SQLiteValue key, SQLiteValue value)
    {
        write(
            [dbURL = std::move(dbURL), column = std::move(column), key = std::move(key),
             value = std::move(value)](DatabaseServiceType& service) {
                service.updateColumnValueForRow(dbURL, column, value, std::string(CaseColumnKeys::recordNoKey), key);
            },
            "Error toggleSingleRow ");
    }

    // Blocks until the changes and writes queued so far have been made.
    void waitUntilIdle()
    {
        changes_.waitUntilIdle();
        writes_.waitUntilIdle();
    }

    // Lets `values` go on the worker rather than on the calling thread.
    void release(std::vector<std::shared_ptr<const void>> values)
    {
        changes_.async([values = std::move(values)] {});
    }

private:
    struct Bookmarks {
        std::shared_ptr<std::set<std::string>> ids;
        bool isSelectAll = false;
    };

    std::shared_ptr<DatabaseServiceType> service_;
    // The bookmarks after the last change made here; read and written on changes_ only.
    Bookmarks latest_;
    SerialQueue writes_{"com.quarn.bookmarks", SerialQueue::Ending::runInBackground};
    SerialQueue changes_{"com.quarn.selection", SerialQueue::Ending::runInBackground};
};

ResultTable::ResultTable(UUID id, std::string name, std::optional<std::filesystem::path> dbURL,
                         std::vector<std::string> headers, TableRows rows, bool isSelectAll,
                         std::optional<std::set<std::string>> selectedRowIDs,
                         std::shared_ptr<DatabaseServiceType> dbService, std::int64_t rowCount)
    : TableDataType(id, std::move(name), std::move(dbURL), std::move(headers), rows, isSelectAll,
                    selectedRowIDs ? std::move(*selectedRowIDs) : bookmarkedRowIDs(rows)),
      dbService_(std::move(dbService)),
      rowCount_(rowCount),
      worker_(std::make_shared<Worker>(dbService_))
{
}

ResultTable::~ResultTable()
{
    // Changes and writes still queued run on without the table. A million rows
    // and bookmarks are freed there too, not here; a few cost less to free here
    // than to start the worker's thread for.
    if (rows().size() + selectedRowIDs().size() > largestRowCountFilteredAtOnce)
        worker_->release(takeLargeFields());
}

void ResultTable::makeChange(BookmarkChange change, bool atOnce)
{
    // A table that no shared pointer holds cannot be found again by a change
    // that lands later: it makes every change at once.
    const std::weak_ptr<TableDataType> table = weak_from_this();
    if (change.altersBookmarks)
        objectWillChange.send();
    std::unique_lock lock(fieldsMutex());
    if (table.expired() || (atOnce && changesInFlight_ == 0 && copiesReading_ == 0)) {
        bool isSelectAll = this->isSelectAll();
        const bool changes = change.changes(selectedRowIDs());
        const std::function<void()> tell = change.make(*sharedSelectedRowIDs(), isSelectAll);
        lock.unlock();
        if (changes)
            selectedRowIDsPublisher().send(selectedRowIDs());
        if (isSelectAll != this->isSelectAll())
            setIsSelectAll(isSelectAll);
        if (tell)
            tell();
        return;
    }
    // The worker reads the bookmarks in place until the first change lands:
    // from now on nothing changes them here, and they stay with the worker if
    // the table goes first.
    std::shared_ptr<std::set<std::string>> base;
    if (changesInFlight_ == 0)
        base = sharedSelectedRowIDs();
    ++changesInFlight_;
    worker_->make(std::move(change), std::move(base), this->isSelectAll(), table);
}

void ResultTable::land(std::shared_ptr<std::set<std::string>> changed, bool isSelectAll)
{
    std::shared_ptr<std::set<std::string>> replaced;
    if (changed)
        replaced = swapSelectedRowIDs(std::move(changed), isSelectAll);
    else if (isSelectAll != this->isSelectAll())
        setIsSelectAll(isSelectAll);
    {
        const std::lock_guard lock(fieldsMutex());
        --changesInFlight_;
    }
    if (replaced)
        worker_->release({std::move(replaced)});
}

std::shared_ptr<ResultTable> ResultTable::makeCopy()
{
    std::unique_lock lock(fieldsMutex());
    auto copy = std::make_shared<ResultTable>(id(), name(), dbURL(), headers(), TableRows{}, isSelectAll(),
                                              std::set<std::string>{}, dbService_, rowCount_);
    copy->setSharedRows(sharedRows()); // the same list, not a million rows copied here
    const auto takeBookmarks = [copy](const std::set<std::string>& ids, bool isSelectAll) {
        copy->swapSelectedRowIDs(std::make_shared<std::set<std::string>>(ids), isSelectAll);
    };
    if (changesInFlight_ == 0) {
        // Nothing changes the bookmarks in place while a copy reads them: a
        // change asked for meanwhile is made on the worker, on a set of its own.
        ++copiesReading_;
        const auto ids = sharedSelectedRowIDs();
        const bool isSelectAll = this->isSelectAll();
        lock.unlock();
        takeBookmarks(*ids, isSelectAll);
        lock.lock();
        --copiesReading_;
        return copy;
    }
    // Taken on the worker once the changes asked for before have been made
    // there; the copy waits for the worker, which never waits for the main thread.
    std::promise<void> taken;
    std::future<void> copied = taken.get_future();
    BookmarkChange read;
    read.altersBookmarks = false;
    read.changes = [](const std::set<std::string>&) { return false; };
    read.make = [&takeBookmarks, &taken](std::set<std::string>& ids, bool& isSelectAll) -> std::function<void()> {
        try {
            takeBookmarks(ids, isSelectAll);
            taken.set_value();
        } catch (...) {
            taken.set_exception(std::current_exception());
        }
        return {};
    };
    ++changesInFlight_;
    worker_->make(std::move(read), nullptr, false, weak_from_this());
    lock.unlock();
    copied.get();
    return copy;
}

bool ResultTable::rowChangeTakesAPass(const std::string& rowID, std::optional<bool> selected) const
{
    // Bookmarking a row of a large table when the bookmarks may then cover every
    // row: only looking each row up settles isSelectAll.
    const bool adds = !selectedRowIDs().contains(rowID) && selected.value_or(true);
    return adds && rows().size() > largestRowCountFilteredAtOnce && selectedRowIDs().size() + 1 >= rows().size();
}

ResultTable::BookmarkChange ResultTable::rowChange(const std::string& rowID, std::optional<bool> selected,
                                                   std::function<void(bool isSelected)> applied)
{
    BookmarkChange change;
    change.changes = [rowID, selected](const std::set<std::string>& ids) {
        return !selected || ids.contains(rowID) != *selected;
    };
    change.make = [changes = change.changes, rowID, rows = sharedRows(), dbURL = dbURL(), worker = worker_,
                   applied = std::move(applied)](std::set<std::string>& ids, bool& isSelectAll) -> std::function<void()> {
        if (changes(ids)) {
            const bool inserted = ids.insert(rowID).second;
            if (!inserted)
                ids.erase(rowID);
            // A row of the table without its bookmark settles the flag: finding
            // its id costs far less than looking each row up among a million bookmarks.
            isSelectAll = !(!inserted && std::any_of(rows->begin(), rows->end(),
                                                     [&](const TableRow& row) { return row->id() == rowID; }))
                          && coversEveryRow(ids, *rows);
            worker->writeRow(dbURL, std::string(CaseColumnKeys::bookmarkKey), SQLiteValue(rowID), toSQLiteValue(inserted));
        }
        if (!applied)
            return {};
        return [applied, isSelected = ids.contains(rowID)] { applied(isSelected); };
    };
    return change;
}

void ResultTable::toggleSingleRow(const std::string& rowID)
{
    makeChange(rowChange(rowID, std::nullopt, {}), !rowChangeTakesAPass(rowID, std::nullopt));
}

void ResultTable::setSingleRowSelected(const std::string& rowID, bool selected,
                                       std::function<void(bool isSelected)> applied)
{
    makeChange(rowChange(rowID, selected, std::move(applied)), !rowChangeTakesAPass(rowID, selected));
}

void ResultTable::setSelectedRowIDs(std::set<std::string> ids)
{
    BookmarkChange change;
    change.replacesAll = true;
    change.make = [ids = std::move(ids)](std::set<std::string>& current, bool&) mutable -> std::function<void()> {
        current = std::move(ids); // made once
        return {};
    };
    makeChange(std::move(change), true);
}

std::vector<std::string> ResultTable::changeSelection(std::set<std::string>& ids, const TableRows& shown, bool select)
{
    // Only the ids that change are touched: the shown ids, copied together and
    // sorted, are merged into the set in one walk along it, instead of a search
    // from its root for each id.
    std::vector<std::string> shownIDs;
    shownIDs.reserve(shown.size());
    for (const auto& row : shown)
        shownIDs.push_back(row->id());
    std::sort(shownIDs.begin(), shownIDs.end());
    std::vector<std::string> changed;
    auto at = ids.begin();
    for (auto& id : shownIDs) {
        while (at != ids.end() && *at < id)
            ++at;
        const bool present = at != ids.end() && *at == id;
        if (select && !present)
            ids.insert(at, id); // just before `at`, where it belongs
        else if (!select && present)
            at = ids.erase(at);
        else
            continue;
        changed.push_back(std::move(id));
    }
    return changed;
}

bool ResultTable::coversEveryRow(const std::set<std::string>& ids, const TableRows& rows)
{
    // Fewer bookmarks than rows cannot cover them: no lookup per row then.
    return ids.size() >= rows.size()
           && std::all_of(rows.begin(), rows.end(), [&](const TableRow& row) { return ids.contains(row->id()); });
}

bool ResultTable::coversAllRows(const std::set<std::string>& ids, const TableRows& shown, const TableRows& rows,
                                bool select)
{
    // The shown rows are rows of the table, each once: clearing one of them, or
    // bookmarking as many as the table has, settles it without a lookup.
    if (!shown.empty() && (!select || shown.size() == rows.size()))
        return select;
    return coversEveryRow(ids, rows);
}

ResultTable::BookmarkChange ResultTable::shownRowsChange(bool select, bool updateDB, std::function<void()> applied)
{
    // The rows shown when it was asked for, and all rows when it must look them up.
    SharedTableRows shown = sharedFilteredRows();
    SharedTableRows all = select && shown->size() != rows().size() ? sharedRows() : shown;
    BookmarkChange change;
    change.make = [shown = std::move(shown), all = std::move(all), select, updateDB, dbURL = dbURL(), worker = worker_,
                   applied = std::move(applied)](std::set<std::string>& ids, bool& isSelectAll) {
        const std::vector<std::string> changed = changeSelection(ids, *shown, select);
        isSelectAll = coversAllRows(ids, *shown, *all, select);
        if (updateDB && !changed.empty())
            worker->writeRows(dbURL, std::string(CaseColumnKeys::bookmarkKey), keyValues(changed), toSQLiteValue(select));
        return applied;
    };
    return change;
}

void ResultTable::selectAll(bool select, bool updateDB)
{
    makeChange(shownRowsChange(select, updateDB, {}), true);
}

void ResultTable::selectAllInBackground(bool select, bool updateDB, std::function<void()> applied)
{
    makeChange(shownRowsChange(select, updateDB, std::move(applied)),
               filteredRows().size() <= largestRowCountFilteredAtOnce);
}

void ResultTable::countSelectedRows(SharedTableRows rows, std::function<void(std::size_t)> counted)
{
    // A few rows are counted at once, unless changes in flight have still to land.
    const bool atOnce = rows->size() <= largestRowCountFilteredAtOnce;
    BookmarkChange count;
    count.altersBookmarks = false;
    count.changes = [](const std::set<std::string>&) { return false; };
    count.make = [rows = std::move(rows), counted = std::move(counted)](std::set<std::string>& ids,
                                                                         bool&) -> std::function<void()> {
        return [counted, count = countAmong(ids, *rows)] { counted(count); };
    };
    makeChange(std::move(count), atOnce);
}

void ResultTable::toggleSelectAll(bool)
{
    // The bookmarks do not change, so nothing is written; after changes in flight, it follows them.
    BookmarkChange flag;
    flag.altersBookmarks = false;
    flag.changes = [](const std::set<std::string>&) { return false; };
    flag.make = [](std::set<std::string>&, bool& isSelectAll) -> std::function<void()> {
        isSelectAll = !isSelectAll;
        return {};
    };
    makeChange(std::move(flag), true);
}

ResultTable& ResultTable::withSortedHeaders()
{
    auto sorted = headers();
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const std::string& a, const std::string& b) { return composed(a) < composed(b); });
    setHeaders(std::move(sorted));
    return *this;
}

void ResultTable::updateSelectionInDB(bool value)
{
    worker_->writeAllRows(dbURL(), std::string(CaseColumnKeys::bookmarkKey), toSQLiteValue(value));
}

void ResultTable::updateColumnValueForRowsInDB(const std::vector<std::string>& rowIDs, const SQLiteValue& newValue,
                                               const std::string& columnName)
{
    worker_->writeRows(dbURL(), columnName, keyValues(rowIDs), newValue);
}

void ResultTable::updateColumnValueForRowInDB(const std::string& rowID, const SQLiteValue& newValue,
                                              const std::string& columnName)
{
    worker_->writeRow(dbURL(), columnName, SQLiteValue(rowID), newValue);
}

void ResultTable::waitUntilWrittenToDatabase()
{
    worker_->waitUntilIdle();
}

} // namespace quarn

std::size_t std::hash<quarn::ResultTable>::operator()(const quarn::ResultTable& table) const noexcept
{
    std::size_t hash = std::hash<std::size_t>{}(table.headers().size());
    for (const auto& title : table.headers())
        hash = hash * 31 + std::hash<std::string>{}(title);
    return hash;
}
