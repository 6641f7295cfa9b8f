#pragma once

// The order of a results table column. Cell texts mix dates, file sizes,
// numbers and free text, so each cell is read once as the first of these it
// parses as, and cells of different kinds are ordered by kind. The order is a
// strict weak ordering (NaN after every number, kinds never compared as text),
// so the result does not depend on the input order, and the sort is stable.

#include "core/Models/Date.h"
#include "core/Models/TimeZone.h"
#include "core/Services/ReportServices/TableProtocols.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace quarn::kit {

enum class SortDirection { ascending, descending };

// Where empty cells go in an ascending sort; a descending sort puts them at the
// other end. Tables sorted at once put them last, tables sorted in the
// background first.
enum class EmptyCells { last, first };

// A cell as it sorts. Kinds in their order: empty, date, size, number, text.
struct SortValue {
    enum class Kind { empty, date, size, number, text };
    Kind kind = Kind::empty;
    Date date{};
    std::int64_t size = 0;
    double number = 0;
    std::string text; // lower-cased
    std::string collationKey; // of `text`: compared bytewise, case-insensitive
};

// Negative when a sorts before b, zero when they sort the same, positive after.
using Ordering = int;

// Dates are read in the system's zone, or in `zone`.
SortValue sortValue(std::string_view cell);
SortValue sortValue(std::string_view cell, const TimeZone& zone);
// Empty values sort first here; sortRows places them as it is told.
Ordering compareSortValues(const SortValue& a, const SortValue& b);
// The two cells read and compared, as a table sorted at once compares them.
Ordering compareCellValues(std::string_view a, std::string_view b);

// The rows in a stable order of their cells under `key` (the empty text when a
// row has no such cell). Safe to run on any thread with a copy of the rows.
TableRows sortRows(TableRows rows, std::string_view key, SortDirection direction, EmptyCells emptyCells);

} // namespace quarn::kit
