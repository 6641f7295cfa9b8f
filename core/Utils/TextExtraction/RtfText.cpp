/*
 * Turns RTF into UTF-8 text with a state machine that reads one byte at a time. What it has to
 * remember lies in members, so a piece may end anywhere, even inside a control word or a hex pair.
 * convert() recognises the syntax and passes finished words to controlWord(); text leaves mainly
 * through character() and codePageByte(), which drop fallback characters and skipped groups.
 * Nothing resets the state, so each document needs its own converter and its pieces must come in
 * order.
 */
#include "core/Utils/TextExtraction/RtfText.h"

#include "core/Utils/TextExtraction/Utf8.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

namespace quarn {
namespace {

// These limits bound the memory that malformed input can claim. A longer word is cut to 32
// letters, more than any word known here has, so it cannot be mistaken for one. Ten characters of
// parameter, a minus sign included, fit a long long without overflow.
constexpr std::size_t deepestGroup = 256;
constexpr std::size_t longestWord = 32;
constexpr std::size_t longestParameter = 10;

// Groups whose content is no text of the document.
constexpr std::array<std::string_view, 24> destinations{
    "fonttbl",   "colortbl",  "stylesheet", "info",        "pict",       "header",      "headerl",  "headerr",
    "headerf",   "footer",    "footerl",    "footerr",     "footerf",    "object",      "fldinst",  "themedata",
    "listtable", "listoverridetable", "revtbl", "rsidtbl", "generator", "colorschememapping", "latentstyles",
    "datastore"};

// Empty for a word that stands for no text. Table cells end in a tab and rows in a new line, so a
// table comes out as tab-separated lines.
std::string_view symbolOf(std::string_view word)
{
    if (word == "par" || word == "line" || word == "sect" || word == "row")
        return "\n";
    if (word == "tab" || word == "cell")
        return "\t";
    if (word == "emdash")
        return "\u2014";
    if (word == "endash")
        return "\u2013";
    if (word == "bullet")
        return "\u2022";
    if (word == "lquote")
        return "\u2018";
    if (word == "rquote")
        return "\u2019";
    if (word == "ldblquote")
        return "\u201C";
    if (word == "rdblquote")
        return "\u201D";
    return {};
}

} // namespace

// One ANSI code page through ICU; Windows-1252 when the page is unknown.
class RtfTextConverter::CodePage {
public:
    // `\ansicpg1251` asks ICU for "windows-1251". The status is cleared before the second attempt
    // because ICU functions do nothing when handed a failed status.
    explicit CodePage(int number)
    {
        UErrorCode status = U_ZERO_ERROR;
        converter_ = ucnv_open(("windows-" + std::to_string(number)).c_str(), &status);
        if (U_FAILURE(status) || !converter_) {
            status = U_ZERO_ERROR;
            converter_ = ucnv_open("windows-1252", &status);
        }
    }
    ~CodePage()
    {
        if (converter_)
            ucnv_close(converter_);
    }
    CodePage(const CodePage&) = delete;
    CodePage& operator=(const CodePage&) = delete;

    // Decodes each byte by itself, with the converter reset first so that nothing carries over
    // from the byte before. In Windows-1252 the byte 0x93 gives U+201C. Without any converter the
    // byte's value is used as the character's number.
    std::string decode(unsigned char byte)
    {
        if (!converter_)
            return utf8Encoded(byte);
        std::array<UChar, 4> units{};
        UErrorCode status = U_ZERO_ERROR;
        const char input = static_cast<char>(byte);
        ucnv_reset(converter_);
        const int32_t length = ucnv_toUChars(converter_, units.data(), units.size(), &input, 1, &status);
        if (U_FAILURE(status) || length < 1)
            return utf8Encoded(U'\uFFFD');
        return utf8Encoded(units[0]);
    }

private:
    UConverter* converter_ = nullptr;
};

RtfTextConverter::RtfTextConverter() : decoder_(std::make_unique<CodePage>(codePage_)) {}

// Defined here, where CodePage is complete, because unique_ptr needs the full type to delete it.
RtfTextConverter::~RtfTextConverter() = default;

void RtfTextConverter::character(std::string& out, std::string_view utf8)
{
    if (fallbackLeft_ > 0) {
        --fallbackLeft_;
        return;
    }
    if (!group().skipped)
        out.append(utf8);
}

// An escaped byte such as `\'97` also uses up one fallback character.
void RtfTextConverter::codePageByte(std::string& out, unsigned char byte)
{
    if (fallbackLeft_ > 0) {
        --fallbackLeft_;
        return;
    }
    if (!group().skipped)
        out += decoder_->decode(byte);
}

void RtfTextConverter::controlWord(std::string& out)
{
    // A lone "-" is not a number, so the word is treated as having no parameter.
    const bool hasParameter = !parameter_.empty() && parameter_ != "-";
    long long value = 0;
    if (hasParameter)
        std::from_chars(parameter_.data(), parameter_.data() + parameter_.size(), value);

    // Marks the innermost group only. Groups opened inside it copy the mark, and closing it brings
    // back the outer group's state.
    if (destinationNext_ || std::ranges::find(destinations, word_) != destinations.end())
        group().skipped = true;
    destinationNext_ = false;

    if (word_ == "u" && hasParameter) {
        // A signed 16-bit value; negative ones stand for the upper half.
        const auto unit = static_cast<std::uint32_t>(value < 0 ? value + 65536 : value);
        if (!group().skipped && fallbackLeft_ == 0)
            out += utf8Encoded(validCharacterOrReplacement(unit));
        fallbackLeft_ = group().unicodeFallback;
    } else if (word_ == "uc" && hasParameter) {
        // Held per group, so the closing brace restores the outer value. A count already running
        // is not changed.
        group().unicodeFallback = static_cast<int>(std::clamp(value, 0LL, 16LL));
    } else if (word_ == "ansicpg" && hasParameter) {
        codePage_ = static_cast<int>(value);
        decoder_ = std::make_unique<CodePage>(codePage_);
    } else if (word_ == "bin" && hasParameter && value > 0) {
        // The bytes that follow are raw data and may contain braces or backslashes, so they must
        // be counted off, not parsed.
        binaryLeft_ = value;
        state_ = State::binary;
        return;
    } else if (const auto symbol = symbolOf(word_); !symbol.empty()) {
        character(out, symbol);
    }
}

std::string RtfTextConverter::convert(std::string_view rtf)
{
    std::string out;
    // Some states step `index` back to read a byte again. At the first byte of a piece the
    // unsigned index wraps around, and the increment brings it back to 0.
    for (std::size_t index = 0; index < rtf.size(); ++index) {
        const char input = rtf[index];
        switch (state_) {
        case State::binary:
            --binaryLeft_;
            if (binaryLeft_ <= 0)
                state_ = State::text;
            break;
        case State::text:
            if (input == '\\') {
                state_ = State::escape;
            } else if (input == '{') {
                if (groups_.size() < deepestGroup)
                    groups_.push_back(group());
                else
                    ++groupsBeyondLimit_;
            } else if (input == '}') {
                // Uncounted levels close first, as they are the innermost. The first group is
                // never removed, even by a surplus brace, because group() needs one.
                if (groupsBeyondLimit_ > 0)
                    --groupsBeyondLimit_;
                else if (groups_.size() > 1)
                    groups_.pop_back();
                // Fallback characters do not reach past the end of their group.
                fallbackLeft_ = 0;
            } else if (input != '\r' && input != '\n') {
                character(out, std::string_view(&input, 1));
            }
            break;
        case State::escape:
            if (std::isalpha(static_cast<unsigned char>(input))) {
                word_.assign(1, input);
                parameter_.clear();
                state_ = State::controlWord;
            } else if (input == '\'') {
                state_ = State::hexFirst;
            } else {
                state_ = State::text;
                if (input == '*')
                    destinationNext_ = true;
                else if (input == '\\' || input == '{' || input == '}')
                    character(out, std::string_view(&input, 1));
                else if (input == '~')
                    character(out, "\u00A0");
                else if (input == '_')
                    character(out, "\u2011");
                else if (input == '\n' || input == '\r')
                    character(out, "\n");
            }
            break;
        case State::controlWord:
            if (std::isalpha(static_cast<unsigned char>(input))) {
                if (word_.size() < longestWord)
                    word_ += input;
                break;
            }
            // The first byte that is no letter ends the name. A minus sign or digit starts the
            // parameter; anything else falls through and ends the whole word.
            state_ = State::parameter;
            if (input == '-' || std::isdigit(static_cast<unsigned char>(input))) {
                parameter_ += input;
                break;
            }
            [[fallthrough]];
        case State::parameter:
            if (std::isdigit(static_cast<unsigned char>(input)) && input != '-') {
                if (parameter_.size() < longestParameter)
                    parameter_ += input;
                break;
            }
            // Must come before controlWord(), which may switch to State::binary for `\bin`. In
            // `\par}` the brace ends the word, the new line is written, and the brace is then read
            // again as the group's end.
            state_ = State::text;
            controlWord(out);
            // A blank ends the control word and belongs to it; anything else is read again.
            if (input != ' ')
                --index;
            break;
        case State::hexFirst:
        case State::hexSecond: {
            const int digit = std::isxdigit(static_cast<unsigned char>(input))
                                  ? (std::isdigit(static_cast<unsigned char>(input))
                                         ? input - '0'
                                         : std::tolower(static_cast<unsigned char>(input)) - 'a' + 10)
                                  : -1;
            // The unfinished escape is dropped and this byte is read again as ordinary text, so a
            // brace or backslash here keeps its meaning.
            if (digit < 0) {
                state_ = State::text;
                --index;
                break;
            }
            // For `\'e9` the first digit stores 14 and the second gives 14 * 16 + 9 = 233, the
            // byte to decode.
            if (state_ == State::hexFirst) {
                hex_ = static_cast<unsigned>(digit);
                state_ = State::hexSecond;
            } else {
                codePageByte(out, static_cast<unsigned char>(hex_ * 16 + static_cast<unsigned>(digit)));
                state_ = State::text;
            }
            break;
        }
        }
    }
    return out;
}

} // namespace quarn
