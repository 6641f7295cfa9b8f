#pragma once

// Reads date texts of the default parsing formats without ICU's parser. ICU
// tries the formats one after another, each a full parse; a column of a million
// dates needs each cell read in a fraction of that.

#include "core/Models/Date.h"
#include "core/Models/DateFormat.h"

#include <string_view>

namespace quarn {
class TimeZone;
}

namespace quarn::date_text {

struct QuickReading {
    enum class Outcome {
        date, // `format` is the first default format that reads the text, giving `date`
        notADate, // no default format reads it
        undecided, // only ICU can tell
    };
    Outcome outcome = Outcome::undecided;
    DateFormat format{};
    Date date{};
};

// The text as ICU reads it with the default parsing formats, in their order, in
// `zone` (zones written in the text win). Only the plain shapes of those formats
// are read here: ASCII digits of the pattern's widths, from 1583 on (before it
// ICU's calendar is Julian), on days without a change of the zone's offset.
// Anything else, an out-of-range field and the one ambiguous two-digit year are
// left undecided, as is every text ICU might read unless it is ASCII with fewer
// than the three digits that each default format needs.
QuickReading readDefaultFormats(std::string_view text, const TimeZone& zone);

} // namespace quarn::date_text
