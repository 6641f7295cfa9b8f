#include "platform/plist/PropertyListText.h"

#include "platform/Utf8.h"
#include "platform/plist/PropertyListBuilder.h"
#include "platform/plist/PropertyListEncoding.h"
#include "platform/plist/PropertyListShape.h"

#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace quarn::plist {
namespace {

// How reading stops short: bytes that are no list in the text form, or a list refused.
struct Malformed {};
struct Refused {
    TextFormList::Outcome outcome;
    std::string reason;
};

// U+2028 and U+2029, which separate lines like a line feed.
constexpr std::string_view kLineSeparator = "\xE2\x80\xA8";
constexpr std::string_view kParagraphSeparator = "\xE2\x80\xA9";

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool isUnquotedCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$'
        || c == '/' || c == ':' || c == '.' || c == '-';
}

bool isString(char c) { return c == '"' || c == '\'' || isUnquotedCharacter(c); }

bool isValue(char c) { return c == '{' || c == '(' || c == '<' || isString(c); }

class TextFormReader {
    // A value begun at the cursor: a string or data whole, an array or a
    // dictionary open, the cursor inside it.
    enum class Value { leaf, array, dictionary };

public:
    TextFormReader(std::string_view text, std::size_t deepestNesting, std::uint64_t mostValues)
        : text_(text), deepestNesting_(deepestNesting), mostValues_(mostValues)
    {
    }

    // The list, read with a path of open containers in place of recursion.
    // Measuring builds nothing and gives nothing: it finds whether the list
    // can be read, so that a list too large is refused before it is built.
    enum class Pass { measure, build };
    plist_t read(Pass pass)
    {
        at_ = 0;
        values_ = 0;
        builder_.reset();
        if (pass == Pass::build)
            builder_.emplace();
        struct Level {
            bool dictionary;
            bool afterValue = false; // a separator or the end is next
        };
        std::vector<Level> path;
        // Where building, but for a value that a repeat of its key replaces, passed over to its end.
        std::size_t skippedFrom = std::numeric_limits<std::size_t>::max();
        const auto sink = [&]() -> PropertyListBuilder* {
            return builder_ && path.size() < skippedFrom ? &*builder_ : nullptr;
        };
        const auto openIfContainer = [&](Value value) {
            if (value == Value::leaf)
                return;
            if (path.size() == deepestNesting_)
                throw Refused{TextFormList::Outcome::tooDeep, {}};
            path.push_back({value == Value::dictionary});
        };
        openIfContainer(valueStartingAt(significant(), sink()));
        while (!path.empty()) {
            Level& level = path.back();
            char next = significant();
            if (level.afterValue) {
                level.afterValue = false;
                if (level.dictionary) {
                    expect(';');
                    continue;
                }
                if (next == ',') {
                    ++at_;
                    continue;
                }
                if (next != ')')
                    throw Malformed{};
            }
            if (next == (level.dictionary ? '}' : ')')) {
                ++at_;
                if (PropertyListBuilder* to = sink())
                    to->end();
                else if (!builder_ && level.dictionary)
                    replaced_.endDictionary();
                path.pop_back();
                if (path.size() < skippedFrom)
                    skippedFrom = std::numeric_limits<std::size_t>::max();
                if (!path.empty())
                    path.back().afterValue = true;
                continue;
            }
            bool replaced = false;
            if (level.dictionary) {
                if (!isString(next))
                    throw Malformed{};
                std::string key = string(next);
                counted();
                expect('=');
                next = significant();
                if (!builder_)
                    replaced_.entry(key);
                else
                    replaced = replaced_.nextIsReplaced();
                if (PropertyListBuilder* to = sink()) {
                    to->key(key);
                    if (replaced)
                        to->replacedValue();
                }
            }
            level.afterValue = true;
            const std::size_t levelOfValue = path.size() + 1;
            const Value value = valueStartingAt(next, replaced ? nullptr : sink());
            if (replaced && value != Value::leaf && skippedFrom > levelOfValue)
                skippedFrom = levelOfValue;
            openIfContainer(value);
        }
        skipSpaceAndComments();
        if (at_ != text_.size())
            throw Malformed{};
        return builder_ ? builder_->build() : nullptr;
    }

    // Whether a value starts after the white space and comments that begin the text.
    bool beginsWithAValue()
    {
        const bool value = isValue(significant());
        at_ = 0;
        return value;
    }

private:
    // The next character that is not white space or a comment, or '\0' at the end.
    char significant()
    {
        skipSpaceAndComments();
        return at_ < text_.size() ? text_[at_] : '\0';
    }

    void expect(char c)
    {
        if (significant() != c)
            throw Malformed{};
        ++at_;
    }

    // Comments and white space, U+2028 and U+2029 among it, as between the
    // values; a comment left open ends with the text.
    void skipSpaceAndComments()
    {
        const auto separatesLines = [&](std::size_t at) {
            const std::string_view rest = text_.substr(at);
            return rest.starts_with(kLineSeparator) || rest.starts_with(kParagraphSeparator);
        };
        while (at_ < text_.size()) {
            const char c = text_[at_];
            const char after = at_ + 1 < text_.size() ? text_[at_ + 1] : '\0';
            if (isSpace(c)) {
                ++at_;
            } else if (c == kLineSeparator[0] && separatesLines(at_)) {
                at_ += kLineSeparator.size();
            } else if (c == '/' && after == '/') {
                at_ += 2;
                while (at_ < text_.size() && text_[at_] != '\n' && text_[at_] != '\r' && !separatesLines(at_))
                    ++at_;
            } else if (c == '/' && after == '*') {
                const std::size_t end = text_.find("*/", at_ + 2);
                at_ = end == std::string_view::npos ? text_.size() : end + 2;
            } else {
                return;
            }
        }
    }

    // One more key or value.
    void counted()
    {
        if (++values_ > mostValues_)
            throw Refused{TextFormList::Outcome::refused,
                          "it holds more than " + std::to_string(mostValues_) + " keys and values"};
    }

    // The value begun at `first`, built through `to` when given; while
    // measuring, a dictionary's begun for finding the entries a repeat replaces.
    Value valueStartingAt(char first, PropertyListBuilder* to)
    {
        if (!isValue(first))
            throw Malformed{};
        counted();
        if (first == '{' || first == '(') {
            ++at_;
            if (!builder_ && first == '{')
                replaced_.beginDictionary();
            if (to && first == '{')
                to->beginDictionary();
            else if (to)
                to->beginArray();
            return first == '{' ? Value::dictionary : Value::array;
        }
        const std::string text = first == '<' ? data() : string(first);
        if (to && first == '<')
            to->data(text);
        else if (to)
            to->string(text);
        return Value::leaf;
    }

    std::string string(char first) { return first == '"' || first == '\'' ? quoted(first) : unquoted(); }

    std::string unquoted()
    {
        const std::size_t start = at_;
        while (at_ < text_.size() && isUnquotedCharacter(text_[at_]))
            ++at_;
        return std::string(text_.substr(start, at_ - start));
    }

    std::string quoted(char quote)
    {
        ++at_;
        std::string text;
        const char stops[] = {quote, '\\', '\0'};
        while (true) {
            const std::size_t stop = text_.find_first_of(std::string_view(stops, 3), at_);
            if (stop == std::string_view::npos)
                throw Malformed{}; // never closed
            text.append(text_.substr(at_, stop - at_));
            at_ = stop + 1;
            if (text_[stop] == quote)
                return text;
            if (text_[stop] == '\0')
                refuseNul();
            if (at_ == text_.size())
                throw Malformed{};
            appendEscape(text, text_[at_++]);
        }
    }

    // The character of the escape `\c`, the cursor past `c`.
    void appendEscape(std::string& text, char c)
    {
        switch (c) {
        case 'a':
            text += '\a';
            return;
        case 'b':
            text += '\b';
            return;
        case 'f':
            text += '\f';
            return;
        case 'n':
            text += '\n';
            return;
        case 'r':
            text += '\r';
            return;
        case 't':
            text += '\t';
            return;
        case 'v':
            text += '\v';
            return;
        case 'U':
            appendUnicodeEscape(text);
            return;
        default:
            break;
        }
        if (c == '\0')
            refuseNul();
        if (c < '0' || c > '7') {
            text += c; // \" \\ \' and any other character stand for themselves
            return;
        }
        // Up to three octal digits, kept in a byte as the platform's reader
        // keeps them; past \177 it maps the byte from the NeXTSTEP encoding.
        auto byte = static_cast<unsigned char>(c - '0');
        for (int digits = 1; digits < 3 && at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '7'; ++digits)
            byte = static_cast<unsigned char>(byte * 8 + (text_[at_++] - '0'));
        if (byte == 0)
            refuseNul();
        if (byte >= 0x80)
            throw Refused{TextFormList::Outcome::refused,
                          "one of its strings holds an octal escape above \\177, a NeXTSTEP character that this "
                          "reader does not map"};
        text += static_cast<char>(byte);
    }

    // Up to four hexadecimal digits after `\U`: a UTF-16 unit.
    char32_t unicodeUnit()
    {
        char32_t unit = 0;
        for (int digits = 0; digits < 4 && at_ < text_.size() && hexDigit(text_[at_]) >= 0; ++digits)
            unit = unit * 16 + static_cast<char32_t>(hexDigit(text_[at_++]));
        return unit;
    }

    // A character of `\U`, or of two (a UTF-16 pair).
    void appendUnicodeEscape(std::string& text)
    {
        char32_t character = unicodeUnit();
        const auto isHigh = [](char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; };
        const auto isLow = [](char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; };
        if (isHigh(character) && text_.substr(at_).starts_with("\\U")) {
            at_ += 2;
            const char32_t low = unicodeUnit();
            if (!isLow(low))
                refuseHalfPair();
            character = 0x10000 + ((character - 0xD800) << 10) + (low - 0xDC00);
        } else if (isHigh(character) || isLow(character)) {
            refuseHalfPair();
        }
        if (character == 0)
            refuseNul();
        text += utf8Encoded(character);
    }

    [[noreturn]] static void refuseNul() { throw Refused{TextFormList::Outcome::refused, std::string(kHoldsNulRefusal)}; }

    [[noreturn]] static void refuseHalfPair()
    {
        throw Refused{TextFormList::Outcome::refused,
                      "one of its strings holds a \\U escape of half a UTF-16 pair without the other half"};
    }

    // Pairs of hexadecimal digits up to '>', white space between them.
    std::string data()
    {
        ++at_;
        std::string bytes;
        while (true) {
            while (at_ < text_.size() && isSpace(text_[at_]))
                ++at_;
            if (at_ == text_.size())
                throw Malformed{};
            if (text_[at_] == '>') {
                ++at_;
                return bytes;
            }
            const int high = hexDigit(text_[at_]);
            const int low = at_ + 1 < text_.size() ? hexDigit(text_[at_ + 1]) : -1;
            if (high < 0 || low < 0)
                throw Malformed{};
            bytes += static_cast<char>(high * 16 + low);
            at_ += 2;
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::size_t deepestNesting_;
    std::uint64_t mostValues_;
    std::uint64_t values_ = 0;
    std::optional<PropertyListBuilder> builder_; // while building
    ReplacedEntries replaced_;
};

} // namespace

TextFormList readTextForm(std::string_view bytes, std::size_t deepestNesting, std::uint64_t mostValues)
{
    const auto refused = [](TextFormList::Outcome outcome, std::string reason) {
        return TextFormList{outcome, nullptr, std::move(reason)};
    };
    // No larger than the other forms, of which libplist takes at most 4 GiB.
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max())
        return {};
    const std::string utf8Only = "; the text form is read in UTF-8 only";
    const MarkedEncoding* encoding = markedEncoding(bytes);
    if (encoding && encoding->kind != MarkedEncoding::Kind::utf8)
        return refused(TextFormList::Outcome::refused, "its text is " + std::string(encoding->name) + utf8Only);
    const std::size_t markSize = encoding ? encoding->mark.size() : 0;
    bytes.remove_prefix(markSize);
    TextFormReader reader(bytes, deepestNesting, mostValues);
    // Bytes that do not begin as a value are no list, whatever their encoding.
    if (!reader.beginsWithAValue())
        return {};
    if (const std::size_t notUtf8 = firstByteNotUtf8(bytes); notUtf8 != std::string_view::npos)
        return refused(TextFormList::Outcome::refused,
                       "its text is not UTF-8 (byte " + std::to_string(markSize + notUtf8) + ")" + utf8Only);
    try {
        reader.read(TextFormReader::Pass::measure);
        return {TextFormList::Outcome::read, reader.read(TextFormReader::Pass::build), {}};
    } catch (const Malformed&) {
        return {};
    } catch (Refused& refusal) {
        return refused(refusal.outcome, std::move(refusal.reason));
    }
}

} // namespace quarn::plist
