#include "designkit/DataViews/ResultsTable/ResultsTableSorting.h"

#include "core/Utils/IcuSupport.h"
#include "core/Utils/Utils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include <unicode/coll.h>

namespace quarn::kit {

namespace {

// The whole text as a double, as the platform reads one: no leading blank,
// every character consumed; decimal, hexadecimal ("0x1p4"), "inf" and "nan".
std::optional<double> parseWholeDouble(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    auto format = std::chars_format::general;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        format = std::chars_format::hex;
        text.remove_prefix(2);
    }
    if (text.empty() || text.front() == '+' || text.front() == '-')
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, format);
    if (error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return negative ? -value : value;
}

// Case-insensitive collation in the user's locale; one per thread, since a
// collator may not be shared between threads.
const icu::Collator& caseInsensitiveCollator()
{
    thread_local const std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(icu::Locale::getDefault(), status));
        if (U_FAILURE(status) || !made)
            made.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        made->setStrength(icu::Collator::SECONDARY);
        return made;
    }();
    return *collator;
}

std::string collationKey(const icu::UnicodeString& text)
{
    const auto& collator = caseInsensitiveCollator();
    std::string key(static_cast<std::size_t>(collator.getSortKey(text, nullptr, 0)), '\0');
    collator.getSortKey(text, reinterpret_cast<std::uint8_t*>(key.data()), static_cast<std::int32_t>(key.size()));
    return key;
}

template <typename Value>
Ordering threeWay(const Value& a, const Value& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

Ordering compareNumbers(double a, double b)
{
    // NaN sorts after every number and the same as another NaN.
    const bool aNaN = std::isnan(a);
    const bool bNaN = std::isnan(b);
    if (aNaN || bNaN)
        return static_cast<int>(aNaN) - static_cast<int>(bNaN);
    return threeWay(a, b);
}

} // namespace

SortValue sortValue(std::string_view cell)
{
    return sortValue(cell, TimeZone::current());
}

SortValue sortValue(std::string_view cell, const TimeZone& zone)
{
    SortValue value;
    if (cell.empty())
        return value;
    // No text that reads as a size or a number reads as a date (every date
    // format puts separators between its fields, and none ends in a unit), so
    // the cheap tests run before the date parser, which tries every format.
    if (const auto size = Utils::parseFileSize(cell)) {
        value.kind = SortValue::Kind::size;
        value.size = *size;
    } else if (const auto number = parseWholeDouble(cell)) {
        value.kind = SortValue::Kind::number;
        value.number = *number;
    } else if (const auto date = Utils::parseDate(cell, zone)) {
        value.kind = SortValue::Kind::date;
        value.date = *date;
    } else {
        value.kind = SortValue::Kind::text;
        auto lower = icu_support::fromUtf8(cell);
        lower.toLower();
        value.text = icu_support::toUtf8(lower);
        value.collationKey = collationKey(lower);
    }
    return value;
}

Ordering compareSortValues(const SortValue& a, const SortValue& b)
{
    if (a.kind != b.kind)
        return threeWay(a.kind, b.kind);
    switch (a.kind) {
    case SortValue::Kind::empty:
        return 0;
    case SortValue::Kind::date:
        return threeWay(a.date, b.date);
    case SortValue::Kind::size:
        return threeWay(a.size, b.size);
    case SortValue::Kind::number:
        return compareNumbers(a.number, b.number);
    case SortValue::Kind::text:
        return a.collationKey.compare(b.collationKey);
    }
    return 0;
}

Ordering compareCellValues(std::string_view a, std::string_view b)
{
    return compareSortValues(sortValue(a), sortValue(b));
}

TableRows sortRows(TableRows rows, std::string_view key, SortDirection direction, EmptyCells emptyCells)
{
    // Each cell is read once, not once per comparison, and the zone once per
    // sort; the sort moves positions, not the values and rows.
    const TimeZone zone = TimeZone::current();
    std::vector<SortValue> values;
    values.reserve(rows.size());
    for (const auto& row : rows)
        values.push_back(sortValue(row->cellValue(key), zone));
    std::vector<std::size_t> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;

    const bool ascending = direction == SortDirection::ascending;
    const bool emptiesFirst = (emptyCells == EmptyCells::first) == ascending;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t p, std::size_t q) {
        const SortValue& a = values[p];
        const SortValue& b = values[q];
        const bool aEmpty = a.kind == SortValue::Kind::empty;
        const bool bEmpty = b.kind == SortValue::Kind::empty;
        if (aEmpty || bEmpty)
            return aEmpty != bEmpty && aEmpty == emptiesFirst;
        const Ordering ordering = compareSortValues(a, b);
        return ascending ? ordering < 0 : ordering > 0;
    });

    TableRows sorted;
    sorted.reserve(rows.size());
    for (const std::size_t position : order)
        sorted.push_back(std::move(rows[position]));
    return sorted;
}

} // namespace quarn::kit
