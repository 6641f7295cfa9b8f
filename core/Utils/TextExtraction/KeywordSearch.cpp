#include "core/Utils/TextExtraction/KeywordSearch.h"

#include "core/Utils/IcuSupport.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <stdexcept>

namespace quarn {
namespace {

// Text held back for a combining mark that may follow; a run of marks longer
// than this (no real text has one) is compared as it stands.
constexpr std::int32_t kLongestHeldBack = 4096;

bool isCombiningMark(UChar32 character)
{
    return u_getCombiningClass(character) != 0 || (U_GET_GC_MASK(character) & U_GC_M_MASK) != 0;
}

} // namespace

KeywordSearch::KeywordSearch(const std::vector<std::string>& keywords)
{
    for (const auto& keyword : keywords) {
        if (keyword.empty())
            continue;
        icu::UnicodeString folded = icu_support::caseless(icu_support::fromUtf8(keyword));
        longestKeyword_ = std::max(longestKeyword_, folded.length());
        keywords_.push_back(std::move(folded));
    }
}

void KeywordSearch::add(std::string_view utf8)
{
    std::string bytes = std::move(pending_);
    pending_.clear();
    bytes.append(utf8);

    // Decode whole characters; keep an unfinished one for the next piece.
    icu::UnicodeString text;
    const auto length = static_cast<std::int32_t>(bytes.size());
    std::int32_t index = 0;
    while (index < length) {
        const std::int32_t start = index;
        UChar32 character = 0;
        U8_NEXT(reinterpret_cast<const std::uint8_t*>(bytes.data()), index, length, character);
        if (character < 0) {
            const bool mayContinue = index == length && length - start < U8_COUNT_TRAIL_BYTES(static_cast<std::uint8_t>(bytes[start])) + 1;
            if (mayContinue) {
                pending_ = bytes.substr(static_cast<std::size_t>(start));
                break;
            }
            validUtf8_ = false;
            text.append(UChar(0xFFFD));
            continue;
        }
        text.append(character);
    }
    if (!matched_ && !keywords_.empty()) {
        unnormalized_.append(text);
        search(false);
    }
}

void KeywordSearch::endText()
{
    if (!pending_.empty())
        validUtf8_ = false; // the text ended inside a character
    pending_.clear();
    if (!matched_ && !keywords_.empty())
        search(true);
    unnormalized_.remove();
    window_.remove();
}

void KeywordSearch::search(bool textEnds)
{
    // Only text up to the last normalization boundary has its final form: a
    // mark in the next piece may still join the last character.
    std::int32_t ready = unnormalized_.length();
    if (!textEnds && ready < kLongestHeldBack) {
        while (ready > 0) {
            ready = unnormalized_.moveIndex32(ready, -1);
            if (icu_support::canonicalDecomposition().hasBoundaryBefore(unnormalized_.char32At(ready)))
                break;
        }
    }
    window_.append(icu_support::caseless(icu::UnicodeString(unnormalized_, 0, ready)));
    unnormalized_.remove(0, ready);
    searchNormalized(textEnds);
}

void KeywordSearch::searchNormalized(bool textEnds)
{
    const std::int32_t end = window_.length();
    for (const icu::UnicodeString& keyword : keywords_) {
        for (std::int32_t found = window_.indexOf(keyword); found >= 0 && !matched_;
             found = window_.indexOf(keyword, found + 1)) {
            const std::int32_t after = found + keyword.length();
            // At the end of the text so far, what follows is not known yet.
            matched_ = after < end ? !isCombiningMark(window_.char32At(after)) : textEnds;
        }
        if (matched_)
            return;
    }
    // A match that could not be decided ends at the window's end; keep all of it.
    const std::int32_t keep = std::min(end, longestKeyword_);
    window_.remove(0, end - keep);
}

} // namespace quarn
