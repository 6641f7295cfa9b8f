#include "core/Models/ResultTable.h"

#include "core/Extensions/StringExtensions.h"
#include "core/Utils/MainThread.h"
#include "core/Utils/QLogger.h"

#include "core/Utils/IcuSupport.h"

#include <unicode/normalizer2.h>

#include <algorithm>
#include <thread>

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

ResultTable::ResultTable(UUID id, std::string name, std::optional<std::filesystem::path> dbURL,
                         std::vector<std::string> headers, TableRows rows, bool isSelectAll,
                         std::optional<std::set<std::string>> selectedRowIDs,
                         std::shared_ptr<DatabaseServiceType> dbService, std::int64_t rowCount)
    : TableDataType(id, std::move(name), std::move(dbURL), std::move(headers), rows, isSelectAll,
                    selectedRowIDs ? std::move(*selectedRowIDs) : bookmarkedRowIDs(rows)),
      dbService_(std::move(dbService)),
      rowCount_(rowCount)
{
}

ResultTable::~ResultTable()
{
    applyPendingSelection(false); // its callers may be gone; the bookmarks are still stored
    waitUntilWrittenToDatabase();
}

std::shared_ptr<ResultTable> ResultTable::makeCopy()
{
    const auto caller = std::this_thread::get_id();
    std::promise<std::shared_ptr<ResultTable>> copied;
    auto copy = copied.get_future();
    mainThread::sync([&] {
        // The main thread itself, or a program without one, waits for the worker.
        if (std::this_thread::get_id() == caller)
            finishSelectionInBackground();
        afterSelectionInBackground([&](bool) {
            try {
                copied.set_value(copyAsItIs());
            } catch (...) {
                copied.set_exception(std::current_exception());
            }
        });
    });
    return copy.get();
}

std::shared_ptr<ResultTable> ResultTable::copyAsItIs() const
{
    auto copy = std::make_shared<ResultTable>(id(), name(), dbURL(), headers(), TableRows{}, isSelectAll(),
                                              selectedRowIDs(), dbService_, rowCount_);
    copy->setSharedRows(sharedRows()); // the same list, not a million rows copied here
    return copy;
}

void ResultTable::refreshIsSelectAll()
{
    const auto& selected = selectedRowIDs();
    // Fewer bookmarks than rows cannot cover them: no lookup per row then.
    setIsSelectAll(selected.size() >= rows().size()
                   && std::all_of(rows().begin(), rows().end(),
                                  [&](const TableRow& row) { return selected.contains(row->id()); }));
}

void ResultTable::toggleSingleRow(const std::string& rowID)
{
    bool selected = false;
    changeSelectedRowIDs([&](std::set<std::string>& ids) {
        selected = ids.insert(rowID).second;
        if (!selected)
            ids.erase(rowID);
    });
    // A row of the table without its bookmark settles the flag: finding its id
    // costs far less than looking each row up among a million bookmarks.
    if (!selected
        && std::any_of(rows().begin(), rows().end(), [&](const TableRow& row) { return row->id() == rowID; }))
        setIsSelectAll(false);
    else
        refreshIsSelectAll();
    updateColumnValueForRowInDB(rowID, toSQLiteValue(selected), std::string(CaseColumnKeys::bookmarkKey));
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

bool ResultTable::coversAllRows(const std::set<std::string>& ids, const TableRows& shown, const TableRows& rows,
                                bool select)
{
    // The shown rows are rows of the table, each once: clearing one of them, or
    // bookmarking as many as the table has, settles it without a lookup.
    if (!shown.empty() && (!select || shown.size() == rows.size()))
        return select;
    // Fewer bookmarks than rows cannot cover them: no lookup per row then.
    return ids.size() >= rows.size()
           && std::all_of(rows.begin(), rows.end(), [&](const TableRow& row) { return ids.contains(row->id()); });
}

void ResultTable::selectAll(bool select, bool updateDB)
{
    std::vector<std::string> changed;
    changeSelectedRowIDs([&](std::set<std::string>& ids) { changed = changeSelection(ids, filteredRows(), select); });
    setIsSelectAll(coversAllRows(selectedRowIDs(), filteredRows(), rows(), select));
    if (updateDB && !changed.empty())
        updateColumnValueForRowsInDB(changed, toSQLiteValue(select), std::string(CaseColumnKeys::bookmarkKey));
}

void ResultTable::selectAllInBackground(bool select, bool updateDB, std::function<void()> applied)
{
    finishSelectionInBackground();
    if (filteredRows().size() <= largestRowCountFilteredAtOnce) {
        selectAll(select, updateDB);
        if (applied)
            applied();
        return;
    }
    // The worker reads the bookmarks in place: until the swap every change of
    // them waits for it, and the main thread only reads them. It holds the list
    // of the shown rows, and of all rows when it must look them up.
    SharedTableRows shown = sharedFilteredRows();
    SharedTableRows all = select && shown->size() != rows().size() ? sharedRows() : shown;
    auto promise = std::make_shared<std::promise<std::shared_ptr<SelectionChange>>>();
    pendingSelection_ = PendingSelection{promise->get_future(), select, updateDB, std::move(applied), {}};
    if (!selectionBuilds_)
        selectionBuilds_ = std::make_unique<SerialQueue>("com.quarn.selection");
    selectionBuilds_->async([promise, current = &selectedRowIDs(), shown = std::move(shown), all = std::move(all),
                             select, weakTable = std::weak_ptr<TableDataType>(weak_from_this())]() mutable {
        auto change = std::make_shared<SelectionChange>(SelectionChange{*current, {}, false});
        for (auto& id : changeSelection(change->ids, *shown, select))
            change->changedKeys.emplace_back(std::move(id));
        change->isSelectAll = coversAllRows(change->ids, *shown, *all, select);
        promise->set_value(std::move(change));
        mainThread::async([weakTable = std::move(weakTable)] {
            const auto table = std::static_pointer_cast<ResultTable>(weakTable.lock());
            // A later selection's run may have taken this one's place: only a finished one is applied.
            if (table && table->pendingSelection_
                && table->pendingSelection_->change.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
                table->finishSelectionInBackground();
        });
    }); // the lists of rows are let go here, not on the main thread
}

void ResultTable::finishSelectionInBackground()
{
    applyPendingSelection(true);
}

void ResultTable::afterSelectionInBackground(std::function<void(bool tableStays)> work)
{
    if (pendingSelection_)
        pendingSelection_->then.push_back(std::move(work));
    else
        work(true);
}

void ResultTable::applyPendingSelection(bool tableStays)
{
    if (!pendingSelection_)
        return;
    PendingSelection pending = std::move(*pendingSelection_);
    pendingSelection_.reset();
    applySelectionChange(std::move(*pending.change.get()), pending.select, pending.updateDB);
    if (tableStays && pending.applied)
        pending.applied();
    for (auto& work : pending.then)
        work(tableStays);
}

void ResultTable::applySelectionChange(SelectionChange change, bool select, bool updateDB)
{
    swapSelectedRowIDs(change.ids);
    setIsSelectAll(change.isSelectAll);
    if (updateDB && !change.changedKeys.empty())
        writeToDatabase(
            [dbURL = dbURL(), keys = std::move(change.changedKeys), value = toSQLiteValue(select)](
                DatabaseServiceType& service) {
                service.updateColumnValueForRows(dbURL, std::string(CaseColumnKeys::bookmarkKey), value,
                                                 std::string(CaseColumnKeys::recordNoKey), keys);
            },
            "Error updateFilteredRowsSelectionInDB ");
    // The replaced bookmarks are freed on the worker, not on the main thread.
    selectionBuilds_->async([replaced = std::make_shared<std::set<std::string>>(std::move(change.ids))] {});
}

void ResultTable::toggleSelectAll(bool)
{
    setIsSelectAll(!isSelectAll()); // the bookmarks do not change, so nothing is written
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
    writeToDatabase(
        [dbURL = dbURL(), value](DatabaseServiceType& service) {
            service.updateColumnValueForAllRows(dbURL, std::string(CaseColumnKeys::bookmarkKey),
                                                toSQLiteValue(value));
        },
        "Error updateSelectionInDB ");
}

void ResultTable::updateColumnValueForRowsInDB(const std::vector<std::string>& rowIDs, const SQLiteValue& newValue,
                                               const std::string& columnName)
{
    writeToDatabase(
        [dbURL = dbURL(), keys = keyValues(rowIDs), newValue, columnName](DatabaseServiceType& service) {
            service.updateColumnValueForRows(dbURL, columnName, newValue, std::string(CaseColumnKeys::recordNoKey),
                                             keys);
        },
        "Error updateFilteredRowsSelectionInDB ");
}

void ResultTable::updateColumnValueForRowInDB(const std::string& rowID, const SQLiteValue& newValue,
                                              const std::string& columnName)
{
    writeToDatabase(
        [dbURL = dbURL(), key = SQLiteValue(rowID), newValue, columnName](DatabaseServiceType& service) {
            service.updateColumnValueForRow(dbURL, columnName, newValue, std::string(CaseColumnKeys::recordNoKey),
                                            key);
        },
        "Error toggleSingleRow ");
}

void ResultTable::writeToDatabase(std::function<void(DatabaseServiceType&)> write, std::string failurePrefix)
{
    if (!databaseWrites_)
        databaseWrites_ = std::make_unique<SerialQueue>("com.quarn.bookmarks");
    databaseWrites_->async([service = dbService_, write = std::move(write), failurePrefix = std::move(failurePrefix)] {
        try {
            write(*service);
        } catch (...) {
            // The bookmark stays in memory; the examiner must learn that it was not stored.
            QLogger::log(failurePrefix + localizedDescription(std::current_exception()), QLogger::LogLevel::error);
        }
    });
}

void ResultTable::waitUntilWrittenToDatabase()
{
    if (databaseWrites_)
        databaseWrites_->waitUntilIdle();
}

} // namespace quarn

std::size_t std::hash<quarn::ResultTable>::operator()(const quarn::ResultTable& table) const noexcept
{
    std::size_t hash = std::hash<std::size_t>{}(table.headers().size());
    for (const auto& title : table.headers())
        hash = hash * 31 + std::hash<std::string>{}(title);
    return hash;
}
