#pragma once

#include <unicode/unistr.h>

#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// Looks for any of a list of keywords in a text that arrives in pieces, so a
// file of any size is searched with bounded memory. Text and keywords compare
// under canonical caseless matching: other letter case (full Unicode case
// folding) and other canonical forms (a precomposed "é" or "e" and U+0301)
// match; accents count, so a match may not end between a letter and its
// combining marks. An empty keyword matches nothing. A match across the border
// of two pieces is found. Pieces are UTF-8 and may split a character; bytes
// that are not UTF-8 are noted (validUtf8()) and match nothing.
class KeywordSearch {
public:
    explicit KeywordSearch(const std::vector<std::string>& keywords);

    // Adds the next piece; once a keyword has matched, later pieces are only
    // checked for UTF-8. A match at the very end of the text so far counts
    // once the next piece shows that no combining mark follows it, or once
    // the text ends.
    void add(std::string_view utf8);
    // Ends the current text: the next piece starts a new one, and no match
    // spans the two.
    void endText();

    bool matched() const { return matched_; }
    bool validUtf8() const { return validUtf8_; }

private:
    void searchNormalized(bool textEnds);
    void search(bool textEnds);

    std::vector<icu::UnicodeString> keywords_; // folded and decomposed, none empty
    int longestKeyword_ = 0;
    icu::UnicodeString unnormalized_; // decoded text from the last normalization boundary on
    icu::UnicodeString window_;       // folded and decomposed text: the tail searched again with what follows
    std::string pending_;             // the start of a character split by the piece's end
    bool matched_ = false;
    bool validUtf8_ = true;
};

} // namespace quarn
