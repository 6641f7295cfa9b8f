/*
 * Upper-cases by way of ICU's UTF-16 string; under the root locale "straße" grows to "STRASSE" and
 * "i" becomes "I", even for Turkish users.
 */
#include "updater/core/Utils/Uppercased.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace quarn::updater {

std::string uppercased(std::string_view text)
{
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.toUpper(icu::Locale::getRoot());
    std::string result;
    unicode.toUTF8String(result);
    return result;
}

} // namespace quarn::updater
