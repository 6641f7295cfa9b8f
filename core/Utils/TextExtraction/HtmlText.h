#pragma once

#include <string>
#include <string_view>

namespace quarn {

// The text a reader sees in an HTML document, made piece by piece: tags,
// comments and the content of head, script and style elements are left out,
// runs of white space become one blank, block elements and line breaks start a
// new line, and character references (&eacute; &#233; &#xE9;) are decoded.
// Input and output are UTF-8; state is bounded, whatever the document's size.
class HtmlTextConverter {
public:
    // The text of the next piece of the document.
    std::string convert(std::string_view html);

private:
    enum class State { text, tagStart, tag, declaration, reference };

    void endTag(std::string& out);
    void emit(std::string& out, std::string_view text);

    State state_ = State::text;
    std::string tagName_;       // lower-cased, at most a few letters, "/" first for an end tag
    bool tagNameDone_ = false;
    std::string reference_;     // after "&"
    int declarationLength_ = 0; // characters seen after "<!", counted up to two
    bool isComment_ = false;    // the declaration began "<!--"
    std::string lastThree_;     // the declaration's last three characters
    std::string hiddenElement_; // the element whose content is left out, or empty
    bool pendingBlank_ = false;
    bool atLineStart_ = true;
};

} // namespace quarn
