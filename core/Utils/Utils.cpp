/*
 * Turns byte counts, dates and clipboard text into the forms that callers show or store, and reads
 * such texts back. The date functions share one search through the parsing formats, which tries a
 * quick reader before the slower ICU formatters; the public methods pick the date or the pattern
 * out of its result. Size formatting and size parsing are separate paths with different rules: the
 * first can count in thousands, the second multiplies by powers of 1024. The clipboard writer is
 * the mutable state kept here, guarded by a mutex, and it has to be installed before a copy can
 * reach a clipboard.
 */
#include "core/Utils/Utils.h"

#include "core/Extensions/StringExtensions.h"
#include "core/Models/TimeZone.h"
#include "core/Utils/DateTextReader.h"
#include "core/Utils/IcuSupport.h"
#include "core/Utils/QLogger.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <regex>
#include <utility>

namespace quarn {

namespace {

// Digits of a whole number with "," between thousands.
std::string groupedThousands(std::string digits)
{
    // The position is signed so that a text of three digits or fewer starts at zero or below and
    // skips the loop. "1234567" starts at 4, giving "1234,567", then 1, giving "1,234,567".
    // Working from the right keeps the positions still to come valid after each insertion. A sign
    // would be counted as a digit.
    for (auto position = static_cast<std::ptrdiff_t>(digits.size()) - 3; position > 0; position -= 3)
        digits.insert(static_cast<std::size_t>(position), 1, ',');
    return digits;
}

// `value` with at most `decimals` fraction digits, trailing zeros dropped.
std::string adaptiveNumber(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string number = text;
    // Zeros are dropped only behind a decimal point, otherwise "100" would shrink to "1". "1.50"
    // becomes "1.5", and "2.00" becomes "2." and then "2".
    if (number.find('.') != std::string::npos) {
        number.erase(number.find_last_not_of('0') + 1);
        if (number.back() == '.')
            number.pop_back();
    }
    // Without a point the search gives npos, and the substring is then the whole number. Only the
    // whole part is grouped, so no comma lands among the fraction digits.
    const auto point = number.find('.');
    return groupedThousands(number.substr(0, point)) + (point == std::string::npos ? "" : number.substr(point));
}

double roundedTo(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

// The first parsing format that reads the whole text, with the date it gives.
std::optional<std::pair<DateFormat, Date>> firstParsingFormat(std::string_view text, const TimeZone& zone)
{
    const std::vector<DateFormat>& formats = parsingFormats();
    // The quick reader knows the default formats only, so its answer counts only while the list in
    // use equals them. An outcome that is neither a date nor a refusal falls through to ICU.
    if (formats == defaultParsingFormats()) {
        const auto quick = date_text::readDefaultFormats(text, zone);
        if (quick.outcome == date_text::QuickReading::Outcome::date)
            return std::pair{quick.format, quick.date};
        if (quick.outcome == date_text::QuickReading::Outcome::notADate)
            return std::nullopt;
    }
    // Converted once, since each format in the loop reads the same text. The order of the list
    // decides when more than one format would fit.
    const icu::UnicodeString unicodeText = icu_support::fromUtf8(text);
    for (const auto format : formats) {
        if (const auto date = icu_support::parseWhole(icu_support::threadDateFormatter(format, zone), unicodeText))
            return std::pair{format, *date};
    }
    return std::nullopt;
}

bool isAsciiDigit(char ch) { return ch >= '0' && ch <= '9'; }

// The white space of a size text between its number and its unit.
bool isAsciiSpace(char ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); }

bool equalsIgnoringCase(std::string_view text, std::string_view lowercase)
{
    // Folds only A to Z of the first text; the second must already be in lower case or its
    // capitals never match.
    if (text.size() != lowercase.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (ch != lowercase[i])
            return false;
    }
    return true;
}

} // namespace

std::string Utils::formatSize(std::int64_t size, CountStyle countStyle)
{
    if (size < 1)
        return "0 bytes";
    const bool decimal = countStyle == CountStyle::file || countStyle == CountStyle::decimal;
    const double base = decimal ? 1000.0 : 1024.0;
    if (static_cast<double>(size) < base)
        return size == 1 ? "1 byte" : groupedThousands(std::to_string(size)) + " bytes";

    constexpr std::array<std::string_view, 7> units{"bytes", "KB", "MB", "GB", "TB", "PB", "EB"};
    // The digits belong to the unit at the same index. 999999 bytes at base 1000 are 999.999 KB,
    // which round to 1000 with no decimals, so the loop moves on and the result is "1 MB" instead
    // of "1,000 KB".
    constexpr std::array<int, 7> decimals{0, 0, 1, 2, 2, 2, 2};
    std::size_t unit = 0;
    double value = static_cast<double>(size);
    // A value that rounds up to a whole 1000 of its unit is shown in the next one.
    while (unit + 1 < units.size() && roundedTo(value, decimals[unit]) >= base) {
        value /= base;
        ++unit;
    }
    // Rounding before printing makes the text agree with the loop's test. printf may round an
    // exact half to the even digit: 2560 bytes at base 1024 are 2.5 KB, shown here as "3 KB",
    // where "%.0f" alone would usually give "2".
    return adaptiveNumber(roundedTo(value, decimals[unit]), decimals[unit]) + " " + std::string(units[unit]);
}

std::optional<Date> Utils::parseDate(std::string_view text)
{
    return parseDate(text, TimeZone::current());
}

std::optional<Date> Utils::parseDate(std::string_view text, const TimeZone& zone)
{
    const auto found = firstParsingFormat(text, zone);
    return found ? std::optional(found->second) : std::nullopt;
}

std::optional<std::string> Utils::findDateFormat(std::string_view text)
{
    const auto found = firstParsingFormat(text, TimeZone::current());
    return found ? std::optional(std::string(rawValue(found->first))) : std::nullopt;
}

std::optional<std::int64_t> Utils::parseFileSize(std::string_view text)
{
    // Only a text that may start or end in white space, Unicode's included, needs
    // trimming; nearly every cell starts with a digit or a letter.
    std::string trimmedText;
    // A byte from 0x80 up may belong to a Unicode space or to an ordinary letter; the check only
    // decides whether trimming is worth its cost.
    const auto mayBeBlank = [](char ch) { return isAsciiSpace(ch) || static_cast<unsigned char>(ch) >= 0x80; };
    if (!text.empty() && (mayBeBlank(text.front()) || mayBeBlank(text.back()))) {
        trimmedText = trimmed(text);
        // The view now points into the local string, which is declared outside this block so that
        // it outlives the parsing below.
        text = trimmedText;
    }
    // A number ("12", "12.5"), optional white space, then a unit in any case;
    // "B" takes whole numbers only.
    std::size_t at = 0;
    while (at < text.size() && isAsciiDigit(text[at]))
        ++at;
    if (at == 0)
        return std::nullopt;
    bool fraction = false;
    // A point counts only with a digit behind it. In "12. MB" it stays in front of the unit, which
    // then matches no name, so the text is refused.
    if (at + 1 < text.size() && text[at] == '.' && isAsciiDigit(text[at + 1])) {
        fraction = true;
        at += 2;
        while (at < text.size() && isAsciiDigit(text[at]))
            ++at;
    }
    // The copy ends in a null character, which strtod needs and a view does not promise.
    const std::string number(text.substr(0, at));
    while (at < text.size() && isAsciiSpace(text[at]))
        ++at;
    // The unit is all that remains, so trailing text makes it unknown, and a bare "12" has an
    // empty unit that matches nothing.
    const std::string_view unit = text.substr(at);
    constexpr std::array<std::pair<std::string_view, double>, 8> units{{
        {"byte", 1.0},
        {"bytes", 1.0},
        {"kb", 1024.0},
        {"mb", 1048576.0},
        {"gb", 1073741824.0},
        {"tb", 1099511627776.0},
        {"pb", 1125899906842624.0},
        {"b", 1.0},
    }};
    for (const auto& [name, factor] : units) {
        if (!equalsIgnoringCase(unit, name) || (fraction && name == "b"))
            continue;
        // "12.5 MB" gives 12.5 * 1048576 = 13107200. A digit string too long for a double becomes
        // infinity and fails the range check too, which must come before the cast because
        // converting an out-of-range double is undefined.
        const double bytes = std::strtod(number.c_str(), nullptr) * factor;
        // Beyond 64 bits there is no answer to give.
        if (!(bytes < 0x1p63))
            return std::nullopt;
        // The cast cuts the fraction off: "0.3 KB" is 307.2 and gives 307.
        return static_cast<std::int64_t>(bytes);
    }
    return std::nullopt;
}

std::optional<std::string> Utils::validateDates(std::optional<Date> startDate, std::optional<Date> endDate, Date now)
{
    if (startDate && endDate) {
        // Equal dates are refused as well. Once the start is known to be earlier than the end,
        // checking the end against now covers both.
        if (!(*startDate < *endDate))
            return "Start date must be earlier than end date.";
        if (*endDate > now)
            return "End date cannot be in the future.";
        return std::nullopt;
    }
    if (startDate && *startDate > now)
        return "Start date cannot be in the future.";
    if (endDate && *endDate > now)
        return "End date cannot be in the future.";
    return std::nullopt;
}

std::string Utils::normalizeZeroFileSizeLabel(std::string_view label)
{
    // The whole label must match and white space must follow the zero, so "10 KB", "0KB" and a
    // lone "0" pass through unchanged. The patterns are static because compiling a regex is
    // costly.
    static const std::regex zeroDigit(R"(^0\s+(.+)$)");
    static const std::regex zeroWord(R"(^zero\s+(.+)$)", std::regex_constants::icase);
    // The match results point into this string, so it has to be a named local that lives until the
    // group is read.
    const std::string text = trimmed(label);
    std::smatch match;
    if (std::regex_match(text, match, zeroDigit) || std::regex_match(text, match, zeroWord))
        return "0 " + match.str(1);
    return text;
}

namespace {

struct ClipboardSeam {
    std::mutex mutex;
    Utils::ClipboardWriter writer;
};

ClipboardSeam& clipboardSeam()
{
    // Built on first use, so a writer can be installed even while other static objects are still
    // being initialized.
    static ClipboardSeam seam;
    return seam;
}

} // namespace

void Utils::setClipboardWriter(ClipboardWriter writer)
{
    auto& seam = clipboardSeam();
    const std::scoped_lock lock(seam.mutex);
    seam.writer = std::move(writer);
}

void Utils::copyToClipboard(std::string_view text)
{
    // The writer is copied under the lock and called after it is released. A writer that itself
    // calls setClipboardWriter would otherwise deadlock, and a slow one would hold up other
    // threads. A writer just replaced can therefore still receive one last text.
    ClipboardWriter writer;
    {
        auto& seam = clipboardSeam();
        const std::scoped_lock lock(seam.mutex);
        writer = seam.writer;
    }
    if (!writer) {
        QLogger::log("[Utils] No clipboard to copy to: nothing copied", QLogger::LogLevel::warning);
        return;
    }
    writer(std::string(text));
}

void Utils::delaySync(double seconds)
{
    safeSleep(seconds);
}

void Utils::delay(double seconds, std::stop_token cancellation)
{
    safeSleep(seconds, std::move(cancellation));
}

} // namespace quarn
