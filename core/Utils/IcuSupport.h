#pragma once

// Conversions between the library's types and ICU's, shared by the date code.

#include "core/Models/Date.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace quarn {
class TimeZone;
enum class DateFormat;
}

namespace quarn::icu_support {

std::string toUtf8(const icu::UnicodeString& text);
icu::UnicodeString fromUtf8(std::string_view text);

// ICU's canonical decomposition (NFD).
const icu::Normalizer2& canonicalDecomposition();

// The canonical caseless form of `text`: decomposed, fully case-folded and
// decomposed again. Texts that differ only in letter case or in how their
// characters are composed have the same form.
icu::UnicodeString caseless(const icu::UnicodeString& text);

// ICU counts milliseconds; the part of a Date below a millisecond is dropped.
// The distant past goes to ICU as the moment it stands for, and ICU dates
// before (or after) a Date's range come back as the earliest (latest) Date.
UDate toUDate(Date date);
Date fromUDate(UDate date);

std::unique_ptr<icu::TimeZone> makeTimeZone(const TimeZone& zone);

// The fixed locale of every date pattern the library formats or parses.
const icu::Locale& posixLocale();

// A new formatter for one call: the pattern, the zone and the locale given.
std::unique_ptr<icu::SimpleDateFormat> makeDateFormatter(std::string_view pattern, const TimeZone& zone,
                                                         const icu::Locale& locale = posixLocale());

// The formatter of a named format in `zone`, as makeDateFormatter makes it, but
// made once per thread and kept: building one costs far more than a parse, and
// an ICU formatter may not be used by two threads at once. The reference stays
// valid until this thread asks for one in another zone.
const icu::SimpleDateFormat& threadDateFormatter(DateFormat format, const TimeZone& zone);

// The date for the whole of `text`, or none when the text does not fit the pattern.
std::optional<Date> parseWhole(const icu::SimpleDateFormat& formatter, std::string_view text);
std::optional<Date> parseWhole(const icu::SimpleDateFormat& formatter, const icu::UnicodeString& text);

// Orders texts as a person reading in the user's language expects, ignoring case.
class CaseInsensitiveCollation {
public:
    CaseInsensitiveCollation();
    bool less(const std::string& left, const std::string& right) const;

private:
    std::unique_ptr<icu::Collator> collator_;
};

} // namespace quarn::icu_support
