/*
 * Keeps a result table's fields and selection, and filters its rows by search text and dates. A
 * filter request is answered in one of four ways: a reset to all rows, an immediate return for a
 * repeated request, filtering on the spot for a small table, or a run on the search queue whose
 * result comes back through the main thread. A generation counter ties a late result to its
 * request, so an outdated one is dropped. Row lists are shared and replaced whole, which lets a
 * background run read its list without a lock.
 */
#include "core/Services/ReportServices/TableProtocols.h"

#include "core/Models/TimeZone.h"
#include "core/Utils/MainThread.h"
#include "core/Utils/IcuSupport.h"
#include "core/Utils/Utils.h"

#include <unicode/normalizer2.h>

#include <algorithm>
#include <array>
#include <utility>

namespace quarn {

std::string TableRowRenderable::noteValue() const { return cellValue("Note"); }

bool TableRowRenderable::hasNote() const { return !noteValue().empty(); }

std::optional<std::string> TableRowRenderable::previewPath() const
{
    // The order is the priority: an empty "Record Source" with "Attachment Path" holding "a.jpg"
    // gives "a.jpg", whatever "Source" holds.
    for (const std::string_view title : {"Record Source", "Attachment Path", "Source"})
        if (auto value = cellValue(title); !value.empty())
            return value;
    return std::nullopt;
}

namespace {

bool isAscii(std::string_view text)
{
    // Where char is signed, bytes from 0x80 up are negative and would pass the comparison without
    // the cast.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Lower-cased with the full Unicode mapping, whatever the locale, and composed,
// so canonically equivalent texts compare equal.
std::string folded(std::string_view text)
{
    UErrorCode status = U_ZERO_ERROR;
    // If ICU cannot supply the normalizer, status records the failure and both normalize steps are
    // skipped; the text is then lower-cased only.
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    icu::UnicodeString unicode = icu_support::fromUtf8(text);
    if (U_SUCCESS(status))
        unicode = nfc->normalize(unicode, status);
    unicode.toLower(icu::Locale::getRoot());
    // Lower-casing can leave a pair that now composes: J with a combining caron has no composed
    // capital, but the small letter has one.
    if (U_SUCCESS(status))
        unicode = nfc->normalize(unicode, status);
    return icu_support::toUtf8(unicode);
}

// Whether a cell contains the search text, ignoring case. ASCII cells against an
// ASCII search (the common case) are compared byte by byte without copying.
class SearchTextMatcher {
public:
    // ASCII is tested on the folded text, not the typed one: a Kelvin sign folds to a plain "k"
    // and so can still be found in ASCII cells.
    explicit SearchTextMatcher(std::string_view searchText)
        : needle_(folded(searchText)), asciiNeedle_(isAscii(needle_))
    {
    }

    bool matches(std::string_view cell) const
    {
        if (isAscii(cell)) {
            if (!asciiNeedle_)
                return false; // lower-casing never turns ASCII into anything else
            // Only the cell's byte is lowered here, because the needle was folded once in the
            // constructor.
            return std::search(cell.begin(), cell.end(), needle_.begin(), needle_.end(),
                               [](char a, char b) { return asciiLower(a) == b; }) != cell.end();
        }
        return folded(cell).find(needle_) != std::string::npos;
    }

private:
    // Must stay declared before asciiNeedle_: members are initialized in declaration order, and
    // asciiNeedle_ is computed from this one.
    std::string needle_;
    bool asciiNeedle_;
};

template <typename Predicate>
bool anyCell(const TableRowRenderable& row, Predicate&& predicate)
{
    const auto cells = row.data();
    return std::any_of(cells.begin(), cells.end(), [&](const auto& cell) { return predicate(cell.second); });
}

} // namespace

TableDataType::TableDataType(UUID id, std::string name, std::optional<std::filesystem::path> dbURL,
                             std::vector<std::string> headers, TableRows rows, bool isSelectAll,
                             std::set<std::string> selectedRowIDs)
    : id_(id),
      name_(std::move(name)),
      dbURL_(std::move(dbURL)),
      headers_(std::move(headers)),
      rows_(std::make_shared<const TableRows>(std::move(rows))),
      isSelectAll_(isSelectAll),
      selectedRowIDs_(std::make_shared<std::set<std::string>>(std::move(selectedRowIDs)))
{
}

void TableDataType::setName(std::string name)
{
    const std::lock_guard lock(fieldsMutex_);
    name_ = std::move(name);
}

void TableDataType::setDbURL(std::optional<std::filesystem::path> dbURL)
{
    const std::lock_guard lock(fieldsMutex_);
    dbURL_ = std::move(dbURL);
}

void TableDataType::setHeaders(std::vector<std::string> headers)
{
    const std::lock_guard lock(fieldsMutex_);
    headers_ = std::move(headers);
}

// Replaces the pointer only, so a background filtering that holds the earlier list goes on
// undisturbed.
void TableDataType::setSharedRows(SharedTableRows rows)
{
    const std::lock_guard lock(fieldsMutex_);
    rows_ = std::move(rows);
}

void TableDataType::setIsSelectAll(bool isSelectAll)
{
    // Both sends come before the field is written and before the lock is taken: the publisher
    // carries the new value while isSelectAll_ still has the old one, and no send happens with the
    // mutex held.
    objectWillChange.send();
    isSelectAllPublisher_.send(isSelectAll);
    const std::lock_guard lock(fieldsMutex_);
    isSelectAll_ = isSelectAll;
}

void TableDataType::replaceSelectedRowIDs(std::set<std::string> ids)
{
    objectWillChange.send();
    selectedRowIDsPublisher_.send(ids);
    const std::lock_guard lock(fieldsMutex_);
    // Exchanges the contents and keeps the set object, unlike swapSelectedRowIDs, which exchanges
    // the pointers.
    selectedRowIDs_->swap(ids); // the replaced ids go with `ids`, outside the lock
}

// Installs a ready-made set without copying its ids and returns the former one, so the caller
// decides where a large set is destroyed. `ids` must not be null, as it is dereferenced right
// after the swap. The ids are published after the change here, and the select-all flag only when
// it differs.
std::shared_ptr<std::set<std::string>> TableDataType::swapSelectedRowIDs(std::shared_ptr<std::set<std::string>> ids,
                                                                          bool isSelectAll)
{
    objectWillChange.send();
    {
        const std::lock_guard lock(fieldsMutex_);
        selectedRowIDs_.swap(ids);
    }
    selectedRowIDsPublisher_.send(*selectedRowIDs_);
    if (isSelectAll != isSelectAll_)
        setIsSelectAll(isSelectAll);
    return ids;
}

std::size_t TableDataType::countAmong(const std::set<std::string>& ids, const TableRows& rows)
{
    // Counts rows, not ids: an id without a row in the list adds nothing, and two rows with the
    // same id count twice.
    return static_cast<std::size_t>(
        std::count_if(rows.begin(), rows.end(), [&](const TableRow& row) { return ids.contains(row->id()); }));
}

// Hands the row lists and the selection to the caller, who can then release them wherever it
// likes; shared_ptr<const void> still destroys each object as its real type. The three fields are
// null afterwards, and filtering dereferences them unchecked, so the table must not be filtered
// again.
std::vector<std::shared_ptr<const void>> TableDataType::takeLargeFields()
{
    const std::lock_guard lock(fieldsMutex_);
    return {std::exchange(rows_, nullptr), std::exchange(filteredRows_, nullptr), std::exchange(selectedRowIDs_, nullptr)};
}

void TableDataType::setSingleRowSelected(const std::string& rowID, bool selected,
                                         std::function<void(bool isSelected)> applied)
{
    // Toggling only on a difference makes a repeated request harmless; `applied` then gets the
    // state read back, not the one asked for.
    if (selectedRowIDs().contains(rowID) != selected)
        toggleSingleRow(rowID);
    if (applied)
        applied(selectedRowIDs().contains(rowID));
}

// This version does the work on the calling thread and calls `applied` before it returns.
void TableDataType::selectAllInBackground(bool select, bool updateDB, std::function<void()> applied)
{
    selectAll(select, updateDB);
    if (applied)
        applied();
}

void TableDataType::countSelectedRows(SharedTableRows rows, std::function<void(std::size_t)> counted)
{
    counted(countAmong(selectedRowIDs(), *rows));
}

// Keeps the rows that pass every active test, in their order. Each test needs just one matching
// cell, and different cells may satisfy different tests: the text may be found in a name and the
// date in a time column.
SharedTableRows TableDataType::applyFiltersWithPredicate(const SharedTableRows& rows, const std::string& searchText,
                                                         bool isDateFilterEnabled, std::optional<Date> startDate,
                                                         std::optional<Date> endDate)
{
    std::optional<SearchTextMatcher> text;
    if (!searchText.empty())
        text.emplace(searchText);
    std::optional<std::pair<Date, Date>> range;
    // A start date without an end date means up to now, taken once for the whole run.
    if (isDateFilterEnabled && startDate)
        range.emplace(*startDate, endDate.value_or(std::chrono::system_clock::now()));
    std::optional<Date> end;
    // Decides by itself when only an end date is given; with both dates, a row that passed the
    // range has a cell that passes this too.
    if (isDateFilterEnabled && endDate)
        end = endDate;
    // Nothing to test, as when date filtering is on but no date is set: the same list is returned,
    // not a copy.
    if (!text && !range && !end)
        return rows;

    const TimeZone zone = TimeZone::current(); // looked up once, not once per cell
    TableRows kept;
    for (const auto& row : *rows) {
        if (text && !anyCell(*row, [&](std::string_view cell) { return text->matches(cell); }))
            continue;
        if (range && !anyCell(*row, [&](std::string_view cell) {
                const auto date = Utils::parseDate(cell, zone);
                return date && *date >= range->first && *date <= range->second;
            }))
            continue;
        if (end && !anyCell(*row, [&](std::string_view cell) {
                const auto date = Utils::parseDate(cell, zone);
                return date && *date <= *end;
            }))
            continue;
        kept.push_back(row);
    }
    return std::make_shared<const TableRows>(std::move(kept));
}

void TableDataType::performFiltering(const std::string& searchText, bool isDateFilterEnabled,
                                     std::optional<Date> startDate, std::optional<Date> endDate,
                                     std::function<void()> onStart, std::function<void()> onCompletion)
{
    if (searchText.empty() && !isDateFilterEnabled) {
        // Raising the counter already makes a background run still under way outdated, so its
        // result cannot replace the full list later.
        const auto generation = ++filterGeneration_;
        mainThread::async([weakTable = weak_from_this(), generation, onCompletion = std::move(onCompletion)] {
            const auto table = weakTable.lock();
            if (!table || table->filterGeneration_ != generation)
                return;
            // Reads rows_ when the block runs, so rows set since the request are included.
            table->filteredRows_ = table->rows_;
            table->lastSearchText_.clear();
            table->lastIsDateFilterEnabled_ = false;
            table->lastStartDate_.reset();
            table->lastEndDate_.reset();
            if (onCompletion)
                onCompletion();
        });
        return;
    }

    // The same request again completes at once, without onStart. If the last result or the row
    // list is empty, the filter runs again instead.
    if (searchText == lastSearchText_ && isDateFilterEnabled == lastIsDateFilterEnabled_ &&
        startDate == lastStartDate_ && endDate == lastEndDate_ && !filteredRows_->empty() && !rows_->empty()) {
        if (onCompletion)
            onCompletion();
        return;
    }

    if (onStart)
        onStart();
    lastSearchText_ = searchText;
    lastStartDate_ = startDate;
    lastEndDate_ = endDate;
    lastIsDateFilterEnabled_ = isDateFilterEnabled;
    // Cancelling stops a run that has not begun filtering; one already past its check is caught by
    // the new generation when it tries to publish.
    if (searchWorkItem_)
        searchWorkItem_->cancel();
    const auto generation = ++filterGeneration_;

    // Both limits must hold. The work is then done on the calling thread, and onCompletion is
    // called before this method returns.
    if (rows_->size() <= largestRowCountFilteredAtOnce && headers_.size() <= largestColumnCountFilteredAtOnce) {
        filteredRows_ = applyFiltersWithPredicate(rows_, searchText, isDateFilterEnabled, startDate, endDate);
        if (onCompletion)
            onCompletion();
        return;
    }

    // The run holds the list it filters: the main thread replaces lists, never changes one.
    auto workItem = std::make_shared<SearchWorkItem>();
    searchWorkItem_ = workItem;
    backgroundFilterGeneration_ = generation;
    // The weak pointer keeps a queued run from prolonging the table's life. A run that is
    // cancelled or finds the table gone ends without calling onCompletion.
    searchQueue_.async([workItem, weakTable = weak_from_this(), rows = rows_, searchText, isDateFilterEnabled,
                        startDate, endDate, generation, onCompletion = std::move(onCompletion)]() mutable {
        if (workItem->isCancelled() || weakTable.expired())
            return;
        auto kept = applyFiltersWithPredicate(rows, searchText, isDateFilterEnabled, startDate, endDate);
        // filteredRows_ and the generation are touched on the main thread, not on the search
        // queue, so the result is handed over and the table looked up once more there.
        mainThread::async([weakTable = std::move(weakTable), generation, kept = std::move(kept),
                             onCompletion = std::move(onCompletion)]() mutable {
            if (const auto table = weakTable.lock())
                table->publishFilteredRows(generation, std::move(kept), onCompletion);
        });
    });
}

void TableDataType::publishFilteredRows(std::uint64_t generation, SharedTableRows rows,
                                        const std::function<void()>& onCompletion)
{
    if (generation != filterGeneration_)
        return; // a later filtering has been asked for; its result will follow
    backgroundFilterGeneration_.reset();
    filteredRows_ = std::move(rows);
    if (onCompletion)
        onCompletion();
}

} // namespace quarn
