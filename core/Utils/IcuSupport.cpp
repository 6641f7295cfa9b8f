/*
 * Carries the program's UTF-8 text, dates and time zones into ICU and back. Formatters are built
 * strict by makeDateFormatter, cached for each thread by threadDateFormatter, and used by
 * parseWhole, which turns ICU's result into a Date through fromUDate. caseless gives a form for
 * comparing text, while CaseInsensitiveCollation orders it by the default locale. ICU failures
 * surface in different ways: an exception from normalization, null from makeDateFormatter, a
 * plainer order from the collation.
 */
#include "core/Utils/IcuSupport.h"

#include "core/Models/DateFormat.h"
#include "core/Models/TimeZone.h"

#include <cmath>
#include <stdexcept>
#include <vector>

namespace quarn::icu_support {

std::string toUtf8(const icu::UnicodeString& text)
{
    std::string result;
    text.toUTF8String(result);
    return result;
}

icu::UnicodeString fromUtf8(std::string_view text)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

const icu::Normalizer2& canonicalDecomposition()
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status) || !normalizer)
        throw std::runtime_error(std::string("ICU's canonical decomposition is missing: ") + u_errorName(status));
    return *normalizer;
}

// A precomposed "É" and an "E" with a combining accent both end as "e" with that accent. The
// second pass is needed because folding can yield text that is no longer decomposed. ICU calls do
// nothing once status holds a failure, so one check at the end covers both passes.
icu::UnicodeString caseless(const icu::UnicodeString& text)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString folded = canonicalDecomposition().normalize(text, status);
    folded.foldCase();
    icu::UnicodeString result = canonicalDecomposition().normalize(folded, status);
    if (U_FAILURE(status))
        throw std::runtime_error(std::string("ICU cannot normalize text: ") + u_errorName(status));
    return result;
}

UDate toUDate(Date date)
{
    // The distant past is a marker, sent as its own figure in seconds and not worked out from the
    // clock's count.
    if (date == distantPast)
        return static_cast<UDate>(distantPastUnixSeconds) * 1000.0;
    // Rounds toward the past on both sides of the epoch: -1.5 ms gives -2, where a plain cast
    // would give -1.
    const auto milliseconds = std::chrono::floor<std::chrono::milliseconds>(date.time_since_epoch());
    return static_cast<UDate>(milliseconds.count());
}

Date fromUDate(UDate date)
{
    // Beyond a Date's range: the earliest and latest Date (the earliest is the distant past).
    using Milliseconds = std::chrono::duration<double, std::milli>;
    // The margin of one millisecond leaves room for the floor below, which could otherwise step
    // past the earliest Date.
    const double earliest = std::chrono::duration_cast<Milliseconds>(Date::min().time_since_epoch()).count() + 1;
    const double latest = std::chrono::duration_cast<Milliseconds>(Date::max().time_since_epoch()).count() - 1;
    // Written as a negation so that NaN, for which every comparison is false, ends here and never
    // reaches the integer cast.
    if (!(date > earliest))
        return distantPast;
    if (!(date < latest))
        return Date::max();
    const auto milliseconds = std::chrono::milliseconds(static_cast<std::int64_t>(std::floor(date)));
    return Date(std::chrono::duration_cast<Date::duration>(milliseconds));
}

std::unique_ptr<icu::TimeZone> makeTimeZone(const TimeZone& zone)
{
    // For an identifier it does not know, ICU returns a zone that behaves as GMT, not null.
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(fromUtf8(zone.identifier())));
}

const icu::Locale& posixLocale()
{
    // Never destroyed: dates are still formatted by the logger's writer while the process ends.
    static const icu::Locale* const locale = new icu::Locale("en_US_POSIX");
    return *locale;
}

std::unique_ptr<icu::SimpleDateFormat> makeDateFormatter(std::string_view pattern, const TimeZone& zone,
                                                         const icu::Locale& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    auto formatter = std::make_unique<icu::SimpleDateFormat>(fromUtf8(pattern), locale, status);
    if (U_FAILURE(status))
        return nullptr;
    formatter->adoptTimeZone(makeTimeZone(zone).release());
    // Strict parsing refuses "2024-02-30" instead of rolling it over to 1 March.
    formatter->setLenient(false);
    return formatter;
}

const icu::SimpleDateFormat& threadDateFormatter(DateFormat format, const TimeZone& zone)
{
    struct Formatters {
        std::string zoneIdentifier;
        std::vector<std::unique_ptr<icu::SimpleDateFormat>> byFormat; // indexed by the format
    };
    // One set per thread, so no formatter is shared and no lock is needed. Asking for another zone
    // empties the set, so a reference returned earlier on the same thread must not be used after
    // that.
    thread_local Formatters formatters;
    if (formatters.zoneIdentifier != zone.identifier()) {
        formatters.zoneIdentifier = zone.identifier();
        formatters.byFormat.clear();
    }
    formatters.byFormat.resize(allDateFormats().size());
    auto& formatter = formatters.byFormat[static_cast<std::size_t>(format)];
    if (!formatter)
        formatter = makeDateFormatter(rawValue(format), zone);
    return *formatter; // the named patterns are all valid
}

std::optional<Date> parseWhole(const icu::SimpleDateFormat& formatter, std::string_view text)
{
    return parseWhole(formatter, fromUtf8(text));
}

std::optional<Date> parseWhole(const icu::SimpleDateFormat& formatter, const icu::UnicodeString& text)
{
    icu::ParsePosition position(0);
    const UDate parsed = formatter.parse(text, position);
    // ICU stops quietly after the part it understands, so the end position is compared too: with
    // the pattern "yyyy", "2024x" stops at 4 of 5 and is refused.
    if (position.getErrorIndex() >= 0 || position.getIndex() != text.length())
        return std::nullopt;
    return fromUDate(parsed);
}

CaseInsensitiveCollation::CaseInsensitiveCollation()
{
    UErrorCode status = U_ZERO_ERROR;
    collator_.reset(icu::Collator::createInstance(icu::Locale::getDefault(), status));
    // Without a collator, less falls back to comparing the folded text by its code units.
    if (U_FAILURE(status))
        collator_.reset();
    else
        collator_->setStrength(icu::Collator::SECONDARY); // accents count, letter case does not
}

bool CaseInsensitiveCollation::less(const std::string& left, const std::string& right) const
{
    // Folded first: some locales' orders (POSIX's among them) rank letter case above the letters.
    const icu::UnicodeString foldedLeft = fromUtf8(left).foldCase();
    const icu::UnicodeString foldedRight = fromUtf8(right).foldCase();
    if (!collator_)
        return foldedLeft < foldedRight;
    UErrorCode status = U_ZERO_ERROR;
    return collator_->compare(foldedLeft, foldedRight, status) == UCOL_LESS;
}

} // namespace quarn::icu_support
