#include "core/Utils/TextExtraction/KeywordSearch.h"

#include "core/Utils/IcuSupport.h"

#include <unicode/utf8.h>

#include <algorithm>

namespace quarn {

KeywordSearch::KeywordSearch(const std::vector<std::string>& keywords)
{
    for (const auto& keyword : keywords) {
        if (keyword.empty())
            continue;
        icu::UnicodeString folded = icu_support::fromUtf8(keyword);
        folded.foldCase();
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
    if (!matched_ && !keywords_.empty())
        search(text.foldCase());
}

void KeywordSearch::endText()
{
    if (!pending_.empty())
        validUtf8_ = false; // the text ended inside a character
    pending_.clear();
    tail_.remove();
}

void KeywordSearch::search(const icu::UnicodeString& folded)
{
    icu::UnicodeString window = tail_;
    window.append(folded);
    matched_ = std::ranges::any_of(keywords_, [&window](const icu::UnicodeString& keyword) {
        return window.indexOf(keyword) >= 0;
    });
    const std::int32_t keep = std::min(window.length(), std::max(longestKeyword_ - 1, 0));
    tail_ = icu::UnicodeString(window, window.length() - keep);
}

} // namespace quarn
