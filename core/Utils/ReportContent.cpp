/*
 * Builds a titled text block of key and value lines in two passes: the first measures the longest
 * key, the second brings the keys to one common width.
 */
#include "core/Utils/ReportContent.h"

#include "core/Utils/IcuSupport.h"

#include <unicode/brkiter.h>

#include <algorithm>
#include <memory>

namespace quarn {

namespace {

int32_t characterCount(const icu::UnicodeString& text)
{
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Without an iterator, code points are counted instead, so a letter followed by a combining
    // accent counts as two.
    if (U_FAILURE(status))
        return text.countChar32();
    characters->setText(text);
    int32_t count = 0;
    while (characters->next() != icu::BreakIterator::DONE)
        ++count;
    return count;
}

} // namespace

std::string ReportContent::formattedSection(const std::string& title,
                                            const std::vector<std::pair<std::string, std::string>>& entries)
{
    int32_t longestKey = 0;
    for (const auto& entry : entries)
        longestKey = std::max(longestKey, characterCount(icu_support::fromUtf8(entry.first)));
    // Plain ASCII keys of 4 and 7 letters give a width of 12, so they get 8 and 5 blanks.
    const int32_t width = longestKey + 5;

    std::string section = title + ":\n";
    for (const auto& [key, value] : entries) {
        // Padded or cut in UTF-16 units, as the width of a text view counts them.
        icu::UnicodeString paddedKey = icu_support::fromUtf8(key);
        paddedKey.truncate(width);
        paddedKey.padTrailing(width, u' ');
        section += "    " + icu_support::toUtf8(paddedKey) + ": " + value + "\n";
    }
    // No entries give the title line and one blank line.
    if (entries.empty())
        section += "\n";
    return section;
}

} // namespace quarn
