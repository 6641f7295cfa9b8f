#include "platform/plist/PropertyListXmlShape.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace quarn::plist {
namespace {

// libplist's XML reader is no XML parser. It finds the end of each piece of
// markup by looking for certain characters, passing over texts in double
// quotes in some places and not in others (never over single quotes), stops
// at the first error, and stops reading without one once the top value is
// read. The cursor takes the same steps with the same characters.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}

    std::size_t at = 0;

    bool atEnd() const { return at >= text_.size(); }
    char current() const { return text_[at]; }
    std::size_t left() const { return atEnd() ? 0 : text_.size() - at; }
    bool startsWith(std::string_view start) const
    {
        return text_.substr(std::min(at, text_.size())).starts_with(start);
    }

    void skipBlanks()
    {
        while (!atEnd() && (current() == ' ' || current() == '\t' || current() == '\r' || current() == '\n'))
            ++at;
    }

    // To the next `character`, or the end.
    void toCharacter(char character) { at = std::min(text_.find(character, at), text_.size()); }

    // To the next `wanted`; false when there is none before the end.
    bool toText(std::string_view wanted, bool passingQuotedTexts)
    {
        if (!passingQuotedTexts) {
            at = std::min(text_.find(wanted, at), text_.size());
            return !atEnd();
        }
        while (at + wanted.size() < text_.size()) {
            if (text_.compare(at, wanted.size(), wanted) == 0)
                return true;
            if (current() == '"') {
                ++at;
                toCharacter('"');
                if (atEnd())
                    return false;
            }
            ++at;
        }
        return at + wanted.size() <= text_.size() && text_.compare(at, wanted.size(), wanted) == 0;
    }

    // To the next of the `stops`, or the end.
    void toAnyOf(std::string_view stops, bool passingQuotedTexts)
    {
        while (!atEnd()) {
            if (passingQuotedTexts && current() == '"') {
                ++at;
                toCharacter('"');
                if (atEnd())
                    return;
            }
            if (stops.find(current()) != std::string_view::npos)
                return;
            ++at;
        }
    }

private:
    std::string_view text_;
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

unsigned hexadecimalDigit(char c)
{
    if (isDigit(c))
        return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<unsigned>(c - 'A' + 10);
    return 16;
}

// The platform reads an <integer> as an optional sign and then decimal
// digits, or 0x and hexadecimal digits, blanks allowed before each and
// nothing after. libplist skips the blanks before the text, takes a '-' or
// '+' only as the first character of what is left (the text here) and reads
// the rest with strtoull in base 0: a leading 0 makes it octal, and it clamps
// what passes 2^64 - 1 and wraps a negative number below -2^63.
struct IntegerText {
    PropertyListShape shape = PropertyListShape::readable;
    bool octalToLibplist = false; // decimal with a leading zero
    bool negative = false;
    std::uint64_t magnitude = 0;
};

IntegerText readInteger(std::string_view text)
{
    IntegerText integer;
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        integer.negative = text[at++] == '-';
    while (at < text.size() && isBlank(text[at]))
        ++at;
    unsigned base = 10;
    if (text.substr(at).starts_with("0x") || text.substr(at).starts_with("0X")) {
        base = 16;
        at += 2;
    } else {
        integer.octalToLibplist = at + 1 < text.size() && text[at] == '0';
    }
    if (at == text.size())
        return {.shape = PropertyListShape::malformedInteger};
    constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
    bool tooLarge = false;
    for (; at < text.size(); ++at) {
        const unsigned digit = hexadecimalDigit(text[at]);
        if (digit >= base)
            return {.shape = PropertyListShape::malformedInteger};
        tooLarge = tooLarge || integer.magnitude > (largest - digit) / base;
        integer.magnitude = integer.magnitude * base + digit;
    }
    if (tooLarge || (integer.negative && integer.magnitude > std::uint64_t{1} << 63))
        integer.shape = PropertyListShape::integerOutOfRange;
    return integer;
}

// The platform reads a real as a decimal number that the whole text is,
// after blanks, or as nan or an infinity written in one of seven ways in
// any letter case; libplist reads each of these alike (with atof), and
// reads a hexadecimal number, a number followed by other characters, or no
// number at all, as some number too.
bool isReal(std::string_view text)
{
    const auto sameWord = [&](std::string_view word) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return text.size() == word.size() && std::equal(word.begin(), word.end(), text.begin(), [&](char w, char t) {
                   return w == lower(t);
               });
    };
    for (const std::string_view word : {"nan", "inf", "+inf", "-inf", "infinity", "+infinity", "-infinity"})
        if (sameWord(word))
            return true;
    std::size_t at = 0;
    const auto digits = [&] {
        const std::size_t start = at;
        while (at < text.size() && isDigit(text[at]))
            ++at;
        return at - start;
    };
    while (at < text.size() && isBlank(text[at]))
        ++at;
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        ++at;
    std::size_t mantissa = digits();
    if (at < text.size() && text[at] == '.') {
        ++at;
        mantissa += digits();
    }
    if (mantissa == 0)
        return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '-' || text[at] == '+'))
            ++at;
        if (digits() == 0)
            return false;
    }
    return at == text.size();
}

// YYYY-MM-DDTHH:MM:SSZ, each field within what libplist's strptime takes
// (its seconds up to 61). The platform builds the date from the fields
// arithmetically and libplist with timegm, which agree past a month's last
// day: 2021-02-30 is 2021-03-02 to both.
bool isDate(std::string_view text)
{
    constexpr std::string_view form = "0000-00-00T00:00:00Z";
    if (text.size() != form.size())
        return false;
    for (std::size_t index = 0; index < form.size(); ++index)
        if (form[index] == '0' ? !isDigit(text[index]) : text[index] != form[index])
            return false;
    const auto field = [&](std::size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); };
    return field(5) >= 1 && field(5) <= 12 && field(8) >= 1 && field(8) <= 31 && field(11) <= 23 && field(14) <= 59
        && field(17) <= 61;
}

// The content of an element: where it stands between the tags, where the
// text libplist reads starts (past the blanks it skips before a number or a
// date), and that text, its character data and CDATA sections run together
// and its comments left out.
struct Content {
    std::size_t begin = 0;
    std::size_t textBegin = 0;
    std::size_t end = 0;
    std::string text;
    bool holdsNul = false;
};

class XmlCheck {
public:
    XmlCheck(std::string_view text, std::size_t deepestNesting) : text_(text), deepestNesting_(deepestNesting) {}

    PropertyListCheck run();

private:
    enum class Open { plist, dictionary, array };
    enum class Step { next, lastValueRead, refused };

    Step readMarkupOutsideElements();
    Step readElement();
    std::optional<Content> readContent(std::string_view name, std::size_t nameLength, bool skippingBlanks,
                                       bool keepingText);
    bool closes(std::string_view name, std::size_t nameLength) const;
    Step refuse(PropertyListShape shape)
    {
        check_.shape = shape;
        return Step::refused;
    }
    Step checkInteger(const Content& content);
    PropertyListCheck withoutLeadingZeros();

    std::string_view text_;
    std::size_t deepestNesting_;
    Cursor cursor_{text_};
    PropertyListCheck check_;
    // libplist's path of open elements, <plist> ones included, and the
    // containers from the top value down to the one that gets the next value;
    // the top value is among them even when it is empty, and then it is the
    // only one not on the path.
    std::vector<Open> path_;
    std::vector<Open> containers_;
    bool topValueRead_ = false;
    bool plistHasContent_ = false;
    bool keyPending_ = false;
    struct Replacement {
        std::size_t begin;
        std::size_t end;
        std::string text;
    };
    std::vector<Replacement> decimalIntegers_;
};

PropertyListCheck XmlCheck::run()
{
    while (!cursor_.atEnd()) {
        cursor_.skipBlanks();
        if (cursor_.atEnd())
            break;
        if (cursor_.current() != '<')
            return {.shape = PropertyListShape::unreadable};
        ++cursor_.at;
        if (cursor_.atEnd())
            return {.shape = PropertyListShape::unreadable};
        const Step step = cursor_.current() == '?' || cursor_.current() == '!' ? readMarkupOutsideElements()
                                                                                : readElement();
        if (step == Step::refused)
            return std::move(check_);
        if (step == Step::lastValueRead)
            return withoutLeadingZeros();
    }
    // libplist fails at the end of the text while an element is open.
    if (!path_.empty())
        return {.shape = PropertyListShape::unreadable};
    return withoutLeadingZeros();
}

// The check, with the bytes for libplist when an integer is to be read as decimal.
PropertyListCheck XmlCheck::withoutLeadingZeros()
{
    if (!decimalIntegers_.empty()) {
        std::string bytes;
        bytes.reserve(text_.size());
        std::size_t copied = 0;
        for (const Replacement& integer : decimalIntegers_) {
            bytes.append(text_.substr(copied, integer.begin - copied));
            bytes.append(integer.text);
            copied = integer.end;
        }
        bytes.append(text_.substr(copied));
        check_.withoutLeadingZeros = std::move(bytes);
    }
    return std::move(check_);
}

// A processing instruction, a comment or a DOCTYPE, the cursor past its '<'.
XmlCheck::Step XmlCheck::readMarkupOutsideElements()
{
    if (cursor_.current() == '?') {
        if (!cursor_.toText("?>", true))
            return refuse(PropertyListShape::unreadable);
        cursor_.at += 2;
        return Step::next;
    }
    if (cursor_.left() > 3 && cursor_.startsWith("!--")) {
        cursor_.at += 3;
        if (!cursor_.toText("-->", false))
            return refuse(PropertyListShape::unreadable);
        cursor_.at += 3;
        return Step::next;
    }
    if (!(cursor_.left() > 8 && cursor_.startsWith("!DOCTYPE")))
        return refuse(PropertyListShape::unreadable);
    // libplist ends an internal subset at the first "]>" outside double
    // quotes; no property list has one, nor a '[' in its DOCTYPE at all.
    const std::size_t start = cursor_.at;
    cursor_.at += 8;
    while (!cursor_.atEnd()) {
        cursor_.toAnyOf(" \t\r\n[>", true);
        if (cursor_.atEnd())
            return refuse(PropertyListShape::unreadable);
        if (cursor_.current() == '[')
            return refuse(PropertyListShape::internalSubset);
        if (cursor_.current() == '>') {
            ++cursor_.at;
            break;
        }
        cursor_.skipBlanks();
    }
    if (text_.substr(start, cursor_.at - start).find('[') != std::string_view::npos)
        return refuse(PropertyListShape::internalSubset);
    return Step::next;
}

// An element's opening or closing tag, the cursor past its '<', and the
// content of a value that has one.
XmlCheck::Step XmlCheck::readElement()
{
    const std::size_t nameStart = cursor_.at;
    cursor_.toAnyOf(" \r\n\t<>", false);
    if (cursor_.atEnd())
        return refuse(PropertyListShape::unreadable);
    const std::size_t nameLength = cursor_.at - nameStart;
    if (cursor_.current() != '>')
        cursor_.toAnyOf("<>", true);
    if (cursor_.atEnd() || cursor_.current() != '>')
        return refuse(PropertyListShape::unreadable);
    // libplist copies the name as a C string, up to a NUL, and cuts an empty
    // element's name before its '/'.
    std::string_view name = text_.substr(nameStart, nameLength);
    name = name.substr(0, name.find('\0'));
    const bool empty = text_[cursor_.at - 1] == '/';
    if (empty)
        name = name.substr(0, std::min(name.size(), cursor_.at - nameStart - 1));
    ++cursor_.at;

    if (name == "plist") {
        plistHasContent_ = false;
        if (path_.empty() && topValueRead_)
            return Step::lastValueRead;
        if (empty)
            return refuse(PropertyListShape::unreadable);
        path_.push_back(Open::plist);
        return Step::next;
    }
    if (name == "/plist") {
        if (!plistHasContent_ || path_.empty() || path_.back() != Open::plist)
            return refuse(PropertyListShape::unreadable);
        path_.pop_back();
        return Step::next;
    }
    plistHasContent_ = true;

    std::optional<Open> container;
    const bool closing = name.starts_with('/');
    if (name == "dict") {
        container = Open::dictionary;
    } else if (name == "array") {
        container = Open::array;
    } else if (name == "integer" || name == "real" || name == "date") {
        if (empty)
            return refuse(name == "integer" ? PropertyListShape::malformedInteger
                          : name == "real"  ? PropertyListShape::malformedReal
                                            : PropertyListShape::malformedDate);
        const std::optional<Content> content = readContent(name, nameLength, true, name != "date");
        if (!content)
            return refuse(PropertyListShape::unreadable);
        if (name == "integer" && checkInteger(*content) == Step::refused)
            return Step::refused;
        if (name == "real" && !isReal(content->text))
            return refuse(PropertyListShape::malformedReal);
        // libplist reads a date from its first run of text alone.
        if (name == "date" && !isDate(text_.substr(content->textBegin, content->end - content->textBegin)))
            return refuse(PropertyListShape::malformedDate);
    } else if (name == "string" || name == "key" || name == "data" || name == "true" || name == "false") {
        const bool text = name == "string" || name == "key";
        if (!empty) {
            const std::optional<Content> content = readContent(name, nameLength, !text, false);
            if (!content)
                return refuse(PropertyListShape::unreadable);
            if (text && content->holdsNul)
                return refuse(PropertyListShape::holdsNul);
        }
        if (name == "key" && !empty && !keyPending_ && !containers_.empty() && containers_.back() == Open::dictionary) {
            keyPending_ = true;
            return Step::next;
        }
    } else if (!closing) {
        return refuse(PropertyListShape::unreadable);
    }

    if (closing) {
        const Open named = name == "/dict" ? Open::dictionary : name == "/array" ? Open::array : Open::plist;
        if (path_.empty() || path_.back() != named || named == Open::plist)
            return refuse(PropertyListShape::unreadable);
        path_.pop_back();
        containers_.pop_back();
        if (containers_.empty())
            return Step::lastValueRead;
    } else if (!topValueRead_) {
        topValueRead_ = true;
        if (!container)
            return Step::lastValueRead;
        if (deepestNesting_ < 1)
            return refuse(PropertyListShape::tooDeep);
        containers_.push_back(*container);
        if (!empty)
            path_.push_back(*container);
    } else {
        if (containers_.back() == Open::dictionary && !keyPending_)
            return refuse(PropertyListShape::unreadable);
        if (container) {
            if (containers_.size() + 1 > deepestNesting_)
                return refuse(PropertyListShape::tooDeep);
            if (!empty) {
                path_.push_back(*container);
                containers_.push_back(*container);
            }
        }
    }
    keyPending_ = false;
    return Step::next;
}

XmlCheck::Step XmlCheck::checkInteger(const Content& content)
{
    const IntegerText integer = readInteger(content.text);
    if (integer.shape != PropertyListShape::readable)
        return refuse(integer.shape);
    if (integer.octalToLibplist)
        decimalIntegers_.push_back({content.begin, content.end,
                                    (integer.negative ? "-" : "") + std::to_string(integer.magnitude)});
    return Step::next;
}

// The content of the element whose opening tag the cursor is past, and the
// cursor past its closing tag; nothing where libplist fails.
std::optional<Content> XmlCheck::readContent(std::string_view name, std::size_t nameLength, bool skippingBlanks,
                                             bool keepingText)
{
    Content content;
    content.begin = cursor_.at;
    if (skippingBlanks)
        cursor_.skipBlanks();
    content.textBegin = cursor_.at;
    const auto keep = [&](std::size_t begin, std::size_t end) {
        const std::string_view run = text_.substr(begin, end - begin);
        content.holdsNul = content.holdsNul || run.find('\0') != std::string_view::npos;
        if (keepingText)
            content.text.append(run);
    };
    std::size_t runBegin = 0;
    while (true) {
        runBegin = cursor_.at;
        cursor_.toCharacter('<');
        if (cursor_.atEnd())
            return std::nullopt;
        content.end = cursor_.at;
        ++cursor_.at;
        if (cursor_.atEnd())
            return std::nullopt;
        if (cursor_.current() == '/')
            break;
        if (cursor_.current() != '!')
            return std::nullopt;
        ++cursor_.at;
        if (cursor_.left() <= 1)
            return std::nullopt;
        keep(runBegin, content.end);
        if (cursor_.startsWith("--")) {
            cursor_.at += 2;
            if (!cursor_.toText("-->", false))
                return std::nullopt;
            cursor_.at += 3;
            continue;
        }
        if (cursor_.current() != '[')
            return std::nullopt;
        ++cursor_.at;
        if (cursor_.left() <= 8 || !cursor_.startsWith("CDATA["))
            return std::nullopt;
        cursor_.at += 6;
        const std::size_t dataBegin = cursor_.at;
        if (!cursor_.toText("]]>", false))
            return std::nullopt;
        keep(dataBegin, cursor_.at);
        cursor_.at += 3;
    }
    keep(runBegin, content.end);
    ++cursor_.at;
    if (cursor_.left() <= nameLength || !closes(name, nameLength))
        return std::nullopt;
    cursor_.at += nameLength;
    cursor_.skipBlanks();
    if (cursor_.atEnd() || cursor_.current() != '>')
        return std::nullopt;
    ++cursor_.at;
    return content;
}

// Whether the closing tag at the cursor, past its "</", names the element:
// libplist compares as many characters as its opening tag had up to a '>' or
// a blank, the name's NUL ending the comparison.
bool XmlCheck::closes(std::string_view name, std::size_t nameLength) const
{
    for (std::size_t index = 0; index < nameLength; ++index) {
        const char expected = index < name.size() ? name[index] : '\0';
        if (text_[cursor_.at + index] != expected)
            return false;
        if (expected == '\0')
            return true;
    }
    return true;
}

} // namespace

PropertyListCheck xmlPropertyListCheck(std::string_view text, std::size_t deepestNesting)
{
    return XmlCheck(text, deepestNesting).run();
}

} // namespace quarn::plist
