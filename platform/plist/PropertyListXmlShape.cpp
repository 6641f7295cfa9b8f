#include "platform/plist/PropertyListXmlShape.h"

#include "platform/Utf8.h"
#include "platform/plist/PropertyListBuilder.h"

#include <locale.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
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
// nothing after; a leading 0 changes nothing. libplist skipped the blanks
// before the text, took a '-' or '+' only as the first character of what is
// left (the text here) and read the rest with strtoull in base 0, octal after
// a leading 0, clamping what passes 2^64 - 1 and wrapping a negative number
// below -2^63: those are refused.
struct IntegerText {
    PropertyListShape shape = PropertyListShape::readable;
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

// What libplist's XML reader has a string's or a key's text, and the
// platform's reader refuses in it where libplist takes it.
//
// The entities of XML's own (&amp; &lt; &gt; &apos; &quot;) and numeric
// references (&#65; &#x41;) are decoded in character data, not in CDATA.
// Another entity, an '&' without a ';', or a reference to no character is
// no XML, which libplist refuses as well. A reference to half a UTF-16 pair
// reads as one character with the other half right after it, as the
// platform reads it (libplist wrote each half as its own three bytes); half
// a pair alone is refused, and so is a reference to U+0000.
class TextDecoder {
public:
    // The run decoded onto `text`; the fault that has the list refused, or readable.
    PropertyListShape decode(std::string_view run, bool characterData, std::string& text)
    {
        if (!characterData) {
            if (highHalf_ != 0 && !run.empty())
                return PropertyListShape::halfPair;
            text.append(run);
            return PropertyListShape::readable;
        }
        for (std::size_t at = 0; at < run.size();) {
            const std::size_t ampersand = std::min(run.find('&', at), run.size());
            if (ampersand != at && highHalf_ != 0)
                return PropertyListShape::halfPair;
            text.append(run.substr(at, ampersand - at));
            if (ampersand == run.size())
                break;
            const std::size_t semicolon = run.find(';', ampersand);
            if (semicolon == std::string_view::npos)
                return PropertyListShape::unreadable;
            const PropertyListShape shape = reference(run.substr(ampersand + 1, semicolon - ampersand - 1), text);
            if (shape != PropertyListShape::readable)
                return shape;
            at = semicolon + 1;
        }
        return PropertyListShape::readable;
    }

    // The fault of the text's end: half a pair waiting for its other half.
    PropertyListShape end() const { return highHalf_ != 0 ? PropertyListShape::halfPair : PropertyListShape::readable; }

private:
    PropertyListShape reference(std::string_view name, std::string& text)
    {
        static constexpr std::pair<std::string_view, char> kEntities[] = {
            {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"apos", '\''}, {"quot", '"'}};
        for (const auto& [entity, character] : kEntities)
            if (name == entity) {
                if (highHalf_ != 0)
                    return PropertyListShape::halfPair;
                text += character;
                return PropertyListShape::readable;
            }
        if (!name.starts_with('#'))
            return PropertyListShape::unreadable;
        const bool hexadecimal = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
        const std::string_view digits = name.substr(hexadecimal ? 2 : 1);
        const unsigned base = hexadecimal ? 16 : 10;
        char32_t character = 0;
        for (const char digit : digits) {
            const unsigned value = hexadecimalDigit(digit);
            if (value >= base)
                return PropertyListShape::unreadable;
            character = character * base + value;
            if (character > 0x10FFFF)
                return PropertyListShape::unreadable;
        }
        if (digits.empty())
            return PropertyListShape::unreadable;
        if (character == 0)
            return PropertyListShape::holdsNul;
        const bool high = character >= 0xD800 && character <= 0xDBFF;
        const bool low = character >= 0xDC00 && character <= 0xDFFF;
        if (highHalf_ != 0) {
            if (!low)
                return PropertyListShape::halfPair;
            character = 0x10000 + ((highHalf_ - 0xD800) << 10) + (character - 0xDC00);
            highHalf_ = 0;
        } else if (high) {
            highHalf_ = character;
            return PropertyListShape::readable;
        } else if (low) {
            return PropertyListShape::halfPair;
        }
        text += utf8Encoded(character);
        return PropertyListShape::readable;
    }

    char32_t highHalf_ = 0;
};

// libplist's base64: blanks and other characters skipped, '=' taking a place
// in a group of four without giving a byte, a group left short dropped, and
// a NUL ending the text.
std::string base64Decoded(std::string_view text)
{
    const auto valueOf = [](char c) -> int {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (isDigit(c))
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return c == '=' ? -2 : -1;
    };
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    int group[4] = {};
    int filled = 0;
    for (const char c : text.substr(0, text.find('\0'))) {
        const int value = valueOf(c);
        if (value == -1)
            continue;
        group[filled++] = value;
        if (filled < 4)
            continue;
        filled = 0;
        if (group[0] >= 0 && group[1] >= 0)
            bytes += static_cast<char>(((group[0] << 2) + (group[1] >> 4)) & 0xFF);
        if (group[1] >= 0 && group[2] >= 0)
            bytes += static_cast<char>(((group[1] << 4) + (group[2] >> 2)) & 0xFF);
        if (group[2] >= 0 && group[3] >= 0)
            bytes += static_cast<char>(((group[2] << 6) + group[3]) & 0xFF);
    }
    return bytes;
}

// The number a checked <real> holds, as strtod reads it in the C locale
// whatever the process's (libplist's atof takes the process's decimal point).
double realOf(const std::string& text)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    return strtod_l(text.c_str(), nullptr, cLocale);
}

// The seconds since 2001 of a checked <date>, each field past its range
// carried into the next, as timegm does.
double dateOf(std::string_view text)
{
    using namespace std::chrono;
    const auto field = [&](std::size_t at, std::size_t digits) {
        int value = 0;
        for (std::size_t index = at; index < at + digits; ++index)
            value = value * 10 + (text[index] - '0');
        return value;
    };
    const sys_days monthStart = year(field(0, 4)) / month(static_cast<unsigned>(field(5, 2))) / day(1);
    const sys_seconds instant = monthStart + days(field(8, 2) - 1) + hours(field(11, 2)) + minutes(field(14, 2))
        + seconds(field(17, 2));
    constexpr seconds referenceOffset{978307200}; // 1 January 2001, UTC
    return static_cast<double>((instant.time_since_epoch() - referenceOffset).count());
}

// The content of an element: where it stands between the tags, where the
// text libplist reads starts (past the blanks it skips before a number or a
// date), and that text, its character data and CDATA sections run together
// and its comments left out; a string's or a key's decoded.
struct Content {
    std::size_t begin = 0;
    std::size_t textBegin = 0;
    std::size_t end = 0;
    std::string text;
    PropertyListShape fault = PropertyListShape::readable; // a string's or a key's
};

// Reads the markup step for step as libplist's XML reader does, and builds
// the values it holds through a PropertyListBuilder. Run twice: first
// checking the whole list, and finding the entries of each dictionary that
// a later repeat of their key replaces; then building it, without them.
class XmlReader {
public:
    XmlReader(std::string_view text, std::size_t deepestNesting) : text_(text), deepestNesting_(deepestNesting) {}

    XmlPropertyList read();

private:
    enum class Open { plist, dictionary, array };
    enum class Step { next, lastValueRead, refused };
    enum class Text { none, raw, decoded };
    // A value that holds no other.
    struct Leaf {
        enum class Kind { boolean, integer, real, date, string, data } kind;
        std::uint64_t bits = 0; // a Boolean's, an integer's
        bool wide = false;      // an integer from 2^63
        double number = 0;      // a real's, a date's seconds since 2001
        std::string text = {};  // a string's, a data's bytes
    };

    PropertyListShape pass(PropertyListBuilder* builder);
    Step readMarkupOutsideElements();
    Step readElement();
    std::optional<Content> readContent(std::string_view name, std::size_t nameLength, bool skippingBlanks, Text text);
    bool closes(std::string_view name, std::size_t nameLength) const;
    Step refuse(PropertyListShape shape)
    {
        shape_ = shape;
        return Step::refused;
    }
    // A value added to the container open last, or the top value.
    void add(const Leaf* leaf, std::optional<Open> container, bool empty);
    void emit(const Leaf& leaf);
    bool building() const { return builder_ && containers_.size() < skippedFrom_; }

    std::string_view text_;
    std::size_t deepestNesting_;
    Cursor cursor_{text_};
    PropertyListShape shape_ = PropertyListShape::readable;
    // libplist's path of open elements, <plist> ones included, and the
    // containers from the top value down to the one that gets the next value;
    // the top value is among them even when it is empty, and then it is the
    // only one not on the path.
    std::vector<Open> path_;
    std::vector<Open> containers_;
    bool topValueRead_ = false;
    bool plistHasContent_ = false;
    bool keyPending_ = false;
    std::string key_; // the pending key's text

    PropertyListBuilder* builder_ = nullptr; // while building
    ReplacedEntries replaced_;
    // While building: the level of the replaced container being passed over.
    std::size_t skippedFrom_ = std::numeric_limits<std::size_t>::max();
};

XmlPropertyList XmlReader::read()
{
    if (const PropertyListShape shape = pass(nullptr); shape != PropertyListShape::readable)
        return {shape, nullptr};
    PropertyListBuilder builder;
    if (const PropertyListShape shape = pass(&builder); shape != PropertyListShape::readable)
        throw std::logic_error("an XML property list read otherwise the second time");
    return {PropertyListShape::readable, builder.build()};
}

PropertyListShape XmlReader::pass(PropertyListBuilder* builder)
{
    cursor_ = Cursor(text_);
    shape_ = PropertyListShape::readable;
    path_.clear();
    containers_.clear();
    topValueRead_ = plistHasContent_ = keyPending_ = false;
    builder_ = builder;
    skippedFrom_ = std::numeric_limits<std::size_t>::max();
    const auto finish = [&] {
        // Markup alone (a declaration, a comment, a DOCTYPE, an empty <plist>) holds no list.
        if (!topValueRead_)
            return PropertyListShape::unreadable;
        // A top container left empty, which libplist fills with what follows, ends with the list.
        if (builder_)
            for (std::size_t level = 0; level < containers_.size(); ++level)
                builder_->end();
        return PropertyListShape::readable;
    };
    while (!cursor_.atEnd()) {
        cursor_.skipBlanks();
        if (cursor_.atEnd())
            break;
        if (cursor_.current() != '<')
            return PropertyListShape::unreadable;
        ++cursor_.at;
        if (cursor_.atEnd())
            return PropertyListShape::unreadable;
        const Step step = cursor_.current() == '?' || cursor_.current() == '!' ? readMarkupOutsideElements()
                                                                                : readElement();
        if (step == Step::refused)
            return shape_;
        if (step == Step::lastValueRead)
            return finish();
    }
    // libplist fails at the end of the text while an element is open.
    if (!path_.empty())
        return PropertyListShape::unreadable;
    return finish();
}

// A processing instruction, a comment or a DOCTYPE, the cursor past its '<'.
XmlReader::Step XmlReader::readMarkupOutsideElements()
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
XmlReader::Step XmlReader::readElement()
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
    std::optional<Leaf> leaf;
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
        const std::optional<Content> content =
            readContent(name, nameLength, true, name != "date" ? Text::raw : Text::none);
        if (!content)
            return refuse(PropertyListShape::unreadable);
        if (name == "integer") {
            const IntegerText integer = readInteger(content->text);
            if (integer.shape != PropertyListShape::readable)
                return refuse(integer.shape);
            leaf = Leaf{.kind = Leaf::Kind::integer,
                        .bits = integer.negative ? 0 - integer.magnitude : integer.magnitude,
                        .wide = !integer.negative && integer.magnitude >> 63 != 0};
        } else if (name == "real") {
            if (!isReal(content->text))
                return refuse(PropertyListShape::malformedReal);
            leaf = Leaf{.kind = Leaf::Kind::real, .number = realOf(content->text)};
        } else {
            // libplist reads a date from its first run of text alone.
            const std::string_view date = text_.substr(content->textBegin, content->end - content->textBegin);
            if (!isDate(date))
                return refuse(PropertyListShape::malformedDate);
            leaf = Leaf{.kind = Leaf::Kind::date, .number = dateOf(date)};
        }
    } else if (name == "string" || name == "key" || name == "data" || name == "true" || name == "false") {
        const bool text = name == "string" || name == "key";
        std::string value;
        if (!empty) {
            std::optional<Content> content = readContent(name, nameLength, !text,
                                                         text ? Text::decoded : name == "data" ? Text::raw : Text::none);
            if (!content)
                return refuse(PropertyListShape::unreadable);
            if (content->fault != PropertyListShape::readable)
                return refuse(content->fault);
            value = std::move(content->text);
        }
        if (name == "key" && !empty && !keyPending_ && !containers_.empty() && containers_.back() == Open::dictionary) {
            keyPending_ = true;
            key_ = std::move(value);
            return Step::next;
        }
        if (text)
            leaf = Leaf{.kind = Leaf::Kind::string, .text = std::move(value)};
        else if (name == "data")
            leaf = Leaf{.kind = Leaf::Kind::data, .text = base64Decoded(value)};
        else
            leaf = Leaf{.kind = Leaf::Kind::boolean, .bits = name == "true" ? 1u : 0u};
    } else if (!closing) {
        return refuse(PropertyListShape::unreadable);
    }

    if (closing) {
        const Open named = name == "/dict" ? Open::dictionary : name == "/array" ? Open::array : Open::plist;
        if (path_.empty() || path_.back() != named || named == Open::plist)
            return refuse(PropertyListShape::unreadable);
        path_.pop_back();
        if (building())
            builder_->end();
        if (!builder_ && containers_.back() == Open::dictionary)
            replaced_.endDictionary();
        containers_.pop_back();
        if (containers_.size() < skippedFrom_)
            skippedFrom_ = std::numeric_limits<std::size_t>::max();
        if (containers_.empty())
            return Step::lastValueRead;
    } else if (!topValueRead_) {
        topValueRead_ = true;
        if (container && deepestNesting_ < 1)
            return refuse(PropertyListShape::tooDeep);
        add(leaf ? &*leaf : nullptr, container, empty);
        if (!container)
            return Step::lastValueRead;
        containers_.push_back(*container);
        if (!builder_ && container == Open::dictionary)
            replaced_.beginDictionary();
        if (!empty)
            path_.push_back(*container);
    } else {
        if (containers_.back() == Open::dictionary && !keyPending_)
            return refuse(PropertyListShape::unreadable);
        if (container && containers_.size() + 1 > deepestNesting_)
            return refuse(PropertyListShape::tooDeep);
        add(leaf ? &*leaf : nullptr, container, empty);
        if (container && !empty) {
            path_.push_back(*container);
            containers_.push_back(*container);
            if (!builder_ && container == Open::dictionary)
                replaced_.beginDictionary();
        }
    }
    keyPending_ = false;
    return Step::next;
}

void XmlReader::add(const Leaf* leaf, std::optional<Open> container, bool empty)
{
    const bool entry = !containers_.empty() && containers_.back() == Open::dictionary;
    bool replaced = false;
    if (entry && builder_)
        replaced = replaced_.nextIsReplaced();
    else if (entry)
        replaced_.entry(key_);
    if (!building())
        return;
    if (entry)
        builder_->key(key_);
    if (replaced) {
        builder_->replacedValue();
        if (container && !empty)
            skippedFrom_ = containers_.size() + 1; // its level once open
        return;
    }
    if (leaf) {
        emit(*leaf);
        return;
    }
    if (container == Open::dictionary)
        builder_->beginDictionary();
    else
        builder_->beginArray();
    // An empty container ends at once, but for the top value, which libplist fills with what follows.
    if (empty && !containers_.empty())
        builder_->end();
}

void XmlReader::emit(const Leaf& leaf)
{
    switch (leaf.kind) {
    case Leaf::Kind::boolean:
        builder_->boolean(leaf.bits != 0);
        return;
    case Leaf::Kind::integer:
        builder_->integer(leaf.bits, leaf.wide);
        return;
    case Leaf::Kind::real:
        builder_->real(leaf.number);
        return;
    case Leaf::Kind::date:
        builder_->date(leaf.number);
        return;
    case Leaf::Kind::string:
        builder_->string(leaf.text);
        return;
    case Leaf::Kind::data:
        builder_->data(leaf.text);
        return;
    }
}

// The content of the element whose opening tag the cursor is past, and the
// cursor past its closing tag; nothing where libplist fails.
std::optional<Content> XmlReader::readContent(std::string_view name, std::size_t nameLength, bool skippingBlanks,
                                              Text text)
{
    Content content;
    content.begin = cursor_.at;
    if (skippingBlanks)
        cursor_.skipBlanks();
    content.textBegin = cursor_.at;
    TextDecoder decoder;
    const auto keep = [&](std::size_t begin, std::size_t end, bool characterData) {
        if (text == Text::none || content.fault != PropertyListShape::readable)
            return;
        const std::string_view run = text_.substr(begin, end - begin);
        if (text == Text::raw)
            content.text.append(run);
        else if (run.find('\0') != std::string_view::npos)
            content.fault = PropertyListShape::holdsNul;
        else
            content.fault = decoder.decode(run, characterData, content.text);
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
        keep(runBegin, content.end, true);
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
        keep(dataBegin, cursor_.at, false);
        cursor_.at += 3;
    }
    keep(runBegin, content.end, true);
    ++cursor_.at;
    if (cursor_.left() <= nameLength || !closes(name, nameLength))
        return std::nullopt;
    cursor_.at += nameLength;
    cursor_.skipBlanks();
    if (cursor_.atEnd() || cursor_.current() != '>')
        return std::nullopt;
    ++cursor_.at;
    if (text == Text::decoded && content.fault == PropertyListShape::readable) {
        content.fault = decoder.end();
        if (content.fault == PropertyListShape::readable && firstByteNotUtf8(content.text) != std::string_view::npos)
            content.fault = PropertyListShape::notUtf8;
    }
    return content;
}

// Whether the closing tag at the cursor, past its "</", names the element:
// libplist compares as many characters as its opening tag had up to a '>' or
// a blank, the name's NUL ending the comparison.
bool XmlReader::closes(std::string_view name, std::size_t nameLength) const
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

XmlPropertyList readXmlPropertyList(std::string_view text, std::size_t deepestNesting)
{
    return XmlReader(text, deepestNesting).read();
}

} // namespace quarn::plist
