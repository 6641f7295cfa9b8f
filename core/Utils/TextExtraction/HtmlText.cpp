/*
 * Turns HTML into readable text with a small state machine that takes one byte at a time. Plain
 * characters go through emit, which settles blanks and hidden content; a finished tag goes to
 * endTag, which starts lines and opens or closes hidden elements. All state lives in the
 * converter, so a tag, comment or reference cut by the end of one piece carries on in the next.
 * Pieces must therefore be given in document order, to one converter per document.
 */
#include "core/Utils/TextExtraction/HtmlText.h"

#include "core/Utils/TextExtraction/Utf8.h"

#include <array>
#include <cctype>
#include <charconv>
#include <map>
#include <optional>

namespace quarn {
namespace {

// Bounds what is stored after an ampersand: when a further letter follows 32 stored ones, the run
// is given up as a reference and written out as text.
constexpr std::size_t longestReference = 32;
constexpr std::size_t longestTagName = 10;

// The named references of HTML 4: the Latin-1 letters and signs in code point
// order from U+00A0, then the rest with their code points.
constexpr std::array<std::string_view, 96> latin1Names{
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",   "ordf",
    "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",
    "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave",
    "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",
    "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",
    "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute",
    "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave",
    "iacute", "icirc",  "iuml",   "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
    "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

const std::map<std::string_view, char32_t>& namedReferences()
{
    // Built once on first use. The keys are views of string literals, which last as long as the
    // program, so the table may hold them without copying.
    static const std::map<std::string_view, char32_t> references = [] {
        std::map<std::string_view, char32_t> table{
            {"quot", 34},     {"amp", 38},      {"apos", 39},     {"lt", 60},       {"gt", 62},
            {"OElig", 338},   {"oelig", 339},   {"Scaron", 352},  {"scaron", 353},  {"Yuml", 376},
            {"fnof", 402},    {"circ", 710},    {"tilde", 732},   {"ensp", 8194},   {"emsp", 8195},
            {"thinsp", 8201}, {"zwnj", 8204},   {"zwj", 8205},    {"lrm", 8206},    {"rlm", 8207},
            {"ndash", 8211},  {"mdash", 8212},  {"lsquo", 8216},  {"rsquo", 8217},  {"sbquo", 8218},
            {"ldquo", 8220},  {"rdquo", 8221},  {"bdquo", 8222},  {"dagger", 8224}, {"Dagger", 8225},
            {"bull", 8226},   {"hellip", 8230}, {"permil", 8240}, {"prime", 8242},  {"Prime", 8243},
            {"lsaquo", 8249}, {"rsaquo", 8250}, {"euro", 8364},   {"trade", 8482},
        };
        // The position in the list gives the code point: "nbsp" at index 0 is 160, and "eacute" at
        // index 73 is 160 + 73 = 233. Leaving out or moving a name would shift all those after it.
        for (std::size_t index = 0; index < latin1Names.size(); ++index)
            table.emplace(latin1Names[index], static_cast<char32_t>(0xA0 + index));
        return table;
    }();
    return references;
}

// The character of "#233", "#xE9" or "eacute"; none for anything else.
std::optional<char32_t> referencedCharacter(std::string_view reference)
{
    if (reference.starts_with('#')) {
        reference.remove_prefix(1);
        int base = 10;
        if (!reference.empty() && (reference.front() == 'x' || reference.front() == 'X')) {
            base = 16;
            reference.remove_prefix(1);
        }
        std::uint32_t value = 0;
        const auto [end, error] = std::from_chars(reference.data(), reference.data() + reference.size(), value, base);
        // The digits must fill the reference to its end: "#" and "#x" have none, "#12z" stops
        // early, and a number too large for 32 bits sets the error. All of these give nothing, and
        // the caller keeps the source text.
        if (reference.empty() || error != std::errc() || end != reference.data() + reference.size())
            return std::nullopt;
        return validCharacterOrReplacement(value);
    }
    // Names are matched with their case, since "Eacute" and "eacute" are different letters.
    const auto found = namedReferences().find(reference);
    return found == namedReferences().end() ? std::nullopt : std::optional(found->second);
}

bool isHtmlSpace(char character)
{
    // A fixed ASCII set, independent of the locale. A no-break space is not in it and so is kept
    // as text, not folded into a blank.
    return character == ' ' || character == '\t' || character == '\n' || character == '\r' || character == '\f';
}

bool startsLine(std::string_view name)
{
    static constexpr std::array<std::string_view, 22> blocks{
        "p",  "br", "div", "li", "tr", "h1",   "h2",    "h3",    "h4",         "h5",    "h6",
        "ul", "ol", "table", "td", "th", "section", "article", "blockquote", "pre", "hr", "dd"};
    // An end tag counts like its start tag, so text after "</p>" begins a new line even without
    // another "<p>".
    if (name.starts_with('/'))
        name.remove_prefix(1);
    for (const auto block : blocks)
        if (name == block)
            return true;
    return false;
}

bool hidesContent(std::string_view name)
{
    return name == "head" || name == "script" || name == "style" || name == "title";
}

} // namespace

void HtmlTextConverter::emit(std::string& out, std::string_view text)
{
    if (!hiddenElement_.empty())
        return;
    // White space is only remembered when read and written when text follows. "a", three blanks
    // and "b" give "a b", while blanks at the start of a line vanish.
    if (pendingBlank_ && !atLineStart_)
        out += ' ';
    pendingBlank_ = false;
    out.append(text);
    atLineStart_ = false;
}

void HtmlTextConverter::endTag(std::string& out)
{
    if (!hiddenElement_.empty()) {
        // Only the end tag of the element that began the hiding ends it. In
        // "<head><title>x</title></head>" the title's end tag changes nothing, and text shows
        // again after "</head>".
        if (tagName_ == "/" + hiddenElement_)
            hiddenElement_.clear();
    } else if (hidesContent(tagName_)) {
        hiddenElement_ = tagName_;
    } else if (startsLine(tagName_) && !atLineStart_) {
        // Written only when the line already holds text, so "</p><p>" gives one line break, not
        // two. Dropping the pending blank keeps it from being written at the new line's start.
        out += '\n';
        atLineStart_ = true;
        pendingBlank_ = false;
    }
    tagName_.clear();
    tagNameDone_ = false;
}

std::string HtmlTextConverter::convert(std::string_view html)
{
    std::string out;
    // Single bytes suffice for UTF-8 input: the bytes of a multi-byte character are all above
    // 0x7F, so none can pass for "<", "&" or ";", and in plain text they are copied in order.
    for (const char character : html) {
        switch (state_) {
        case State::text:
            if (character == '<')
                state_ = State::tagStart;
            else if (character == '&') {
                state_ = State::reference;
                reference_.clear();
            } else if (isHtmlSpace(character))
                pendingBlank_ = true;
            else
                emit(out, std::string_view(&character, 1));
            break;
        case State::tagStart:
            if (character == '!') {
                state_ = State::declaration;
                declarationLength_ = 0;
                isComment_ = false;
                lastThree_.clear();
                break;
            }
            if (!std::isalpha(static_cast<unsigned char>(character)) && character != '/') {
                // "a < b": no tag, the "<" is text.
                state_ = State::text;
                // The state is back at text before the character is run through convert again, so
                // it gets its usual meaning: in "a < b" the blank is remembered, and in "<<p>" the
                // second "<" opens a tag.
                emit(out, "<");
                out += convert(std::string_view(&character, 1));
                break;
            }
            if (!hiddenElement_.empty() && character != '/') {
                state_ = State::text; // inside a script, only its end tag counts
                break;
            }
            state_ = State::tag;
            // The character just read is already the first of the tag's name, or its "/", and must
            // be stored by the next case.
            [[fallthrough]];
        case State::tag:
            if (character == '>') {
                endTag(out);
                state_ = State::text;
            } else if (!tagNameDone_) {
                // A slash belongs to the name only in first place: "</p>" gives "/p", while in
                // "<br/>" the slash ends the name and leaves "br".
                if (std::isalnum(static_cast<unsigned char>(character)) || (character == '/' && tagName_.empty())) {
                    if (tagName_.size() < longestTagName)
                        tagName_ += static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
                } else
                    tagNameDone_ = true;
            }
            break;
        case State::declaration:
            // "<!-- ... -->" ends at "-->", "<!DOCTYPE ...>" at ">".
            if (declarationLength_ < 2) {
                // Both of the first two characters must be dashes. "<!-x" sets the flag on the
                // first and clears it on the second, so it ends at the next ">".
                isComment_ = character == '-' && (declarationLength_ == 0 || isComment_);
                ++declarationLength_;
            }
            // Keeps a sliding window of three characters, so the end mark is found even when split
            // between pieces. In "<!-- a > b -->" the first ">" sees "a >" and the comment goes
            // on; the last sees "-->" and ends it.
            lastThree_ = lastThree_.substr(lastThree_.size() == 3 ? 1 : 0) + character;
            if (character == '>' && (!isComment_ || (declarationLength_ >= 2 && lastThree_ == "-->")))
                state_ = State::text;
            break;
        case State::reference:
            if (character == ';') {
                // A decoded character goes out as text, so a blank written as "&#32;" is not
                // folded with its neighbours. An unknown name such as "&foo;" is put back whole,
                // with its ampersand and semicolon.
                if (const auto decoded = referencedCharacter(reference_))
                    emit(out, utf8Encoded(*decoded));
                else
                    emit(out, "&" + reference_ + ";");
                state_ = State::text;
            } else if ((std::isalnum(static_cast<unsigned char>(character)) || character == '#') &&
                       reference_.size() < longestReference) {
                reference_ += character;
            } else {
                // Not a reference: the ampersand and what followed it are text.
                emit(out, "&" + reference_);
                state_ = State::text;
                // The character that broke off the reference is read afresh as text, because it
                // may be markup: in "R&D<br>" the "&D" is written first, then "<" opens the tag.
                // Adding the result afterwards keeps that order.
                const std::string rest = convert(std::string_view(&character, 1));
                out += rest;
            }
            break;
        }
    }
    return out;
}

} // namespace quarn
