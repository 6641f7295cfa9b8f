#include "core/Utils/Utils.h"

#include "core/Extensions/StringExtensions.h"
#include "core/Models/TimeZone.h"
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
    if (number.find('.') != std::string::npos) {
        number.erase(number.find_last_not_of('0') + 1);
        if (number.back() == '.')
            number.pop_back();
    }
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
    const std::vector<DateFormat> formats = parsingFormats();
    const icu::UnicodeString unicodeText = icu_support::fromUtf8(text);
    for (const auto format : formats) {
        if (const auto date = icu_support::parseWhole(icu_support::threadDateFormatter(format, zone), unicodeText))
            return std::pair{format, *date};
    }
    return std::nullopt;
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
    constexpr std::array<int, 7> decimals{0, 0, 1, 2, 2, 2, 2};
    std::size_t unit = 0;
    double value = static_cast<double>(size);
    // A value that rounds up to a whole 1000 of its unit is shown in the next one.
    while (unit + 1 < units.size() && roundedTo(value, decimals[unit]) >= base) {
        value /= base;
        ++unit;
    }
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
    using std::regex_constants::icase;
    static const std::array<std::pair<std::regex, double>, 7> units{{
        {std::regex(R"(^(\d+(?:\.\d+)?)\s*bytes?$)", icase), 1.0},
        {std::regex(R"(^(\d+(?:\.\d+)?)\s*KB$)", icase), 1024.0},
        {std::regex(R"(^(\d+(?:\.\d+)?)\s*MB$)", icase), 1048576.0},
        {std::regex(R"(^(\d+(?:\.\d+)?)\s*GB$)", icase), 1073741824.0},
        {std::regex(R"(^(\d+(?:\.\d+)?)\s*TB$)", icase), 1099511627776.0},
        {std::regex(R"(^(\d+(?:\.\d+)?)\s*PB$)", icase), 1125899906842624.0},
        {std::regex(R"(^(\d+)\s*B$)", icase), 1.0},
    }};
    const std::string size = trimmed(text);
    for (const auto& [pattern, factor] : units) {
        std::smatch match;
        if (!std::regex_match(size, match, pattern))
            continue;
        const double bytes = std::strtod(match.str(1).c_str(), nullptr) * factor;
        // Beyond 64 bits there is no answer to give.
        if (!(bytes < 0x1p63))
            return std::nullopt;
        return static_cast<std::int64_t>(bytes);
    }
    return std::nullopt;
}

std::optional<std::string> Utils::validateDates(std::optional<Date> startDate, std::optional<Date> endDate, Date now)
{
    if (startDate && endDate) {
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
    static const std::regex zeroDigit(R"(^0\s+(.+)$)");
    static const std::regex zeroWord(R"(^zero\s+(.+)$)", std::regex_constants::icase);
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
