#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// The plain text of an RTF document, made piece by piece: destination groups
// (font and colour tables, style sheets, document information, pictures,
// headers, field instructions and every "\*" group) are skipped, "\'hh" is
// decoded in the document's ANSI code page (\ansicpg, Windows-1252 by default)
// and "\uN" as a Unicode character with its \ucN fallback characters dropped;
// \par and \line start a new line. Output is UTF-8; state is bounded by the
// nesting depth of the groups.
class RtfTextConverter {
public:
    RtfTextConverter();
    ~RtfTextConverter();
    RtfTextConverter(const RtfTextConverter&) = delete;
    RtfTextConverter& operator=(const RtfTextConverter&) = delete;

    // The text of the next piece of the document.
    std::string convert(std::string_view rtf);

private:
    enum class State { text, escape, controlWord, parameter, hexFirst, hexSecond, binary };
    struct Group {
        bool skipped = false;
        int unicodeFallback = 1; // \ucN
    };

    void controlWord(std::string& out);
    void character(std::string& out, std::string_view utf8);
    void codePageByte(std::string& out, unsigned char byte);
    Group& group() { return groups_.back(); }

    State state_ = State::text;
    std::vector<Group> groups_{Group{}};
    long long groupsBeyondLimit_ = 0; // nesting past the limit shares the deepest group
    std::string word_;
    std::string parameter_;
    unsigned hex_ = 0;
    long long binaryLeft_ = 0;
    int fallbackLeft_ = 0;     // characters still to drop after \uN
    bool destinationNext_ = false; // after "\*": the group is a destination
    int codePage_ = 1252;
    class CodePage;
    std::unique_ptr<CodePage> decoder_;
};

} // namespace quarn
