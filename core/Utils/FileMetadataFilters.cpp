/*
 * Joins four separate tests on each record: a date range that must hold when given, and a
 * signature, name or keyword match of which one is enough. The date and name tests need only the
 * record, the signature test reads the start of its file through readSignature, and the keyword
 * tests hand its path to the text extraction code. No state is shared between the tests or kept
 * between calls.
 */
#include "core/Utils/FileMetadataFilters.h"

#include "core/Utils/IcuSupport.h"
#include "core/Utils/TextExtraction/DocumentText.h"
#include "core/Utils/TextExtraction/RegularFile.h"

#include <unicode/locid.h>

#include <algorithm>

namespace quarn {
namespace {

std::string lowercased(std::string_view text)
{
    icu::UnicodeString unicode = icu_support::fromUtf8(text);
    // The root locale keeps matching the same for every user: under Turkish rules "FILE" would
    // become "fıle" and no longer hold "file".
    unicode.toLower(icu::Locale::getRoot());
    return icu_support::toUtf8(unicode);
}

} // namespace

std::vector<FileMetadataModel> filtered(const std::vector<FileMetadataModel>& records,
                                        std::optional<Date> startDate, std::optional<Date> endDate,
                                        const std::vector<std::string>& signatureFilters,
                                        const std::vector<std::string>& filenameFilters,
                                        const std::vector<std::string>& fileKeywordFilters)
{
    const bool dateConditionOn = startDate || endDate;
    std::vector<FileMetadataModel> kept;
    for (const auto& record : records) {
        const bool inRange = passesDateFilter(record, startDate, endDate);
        const bool signature = passesSignatureFilter(record, signatureFilters);
        const bool name = passesFilenameFilter(record, filenameFilters);
        const bool keyword = passesKeywordFilter1(record, fileKeywordFilters);
        if ((!dateConditionOn || inRange) && (signature || name || keyword))
            kept.push_back(record);
    }
    return kept;
}

bool passesDateFilter(const FileMetadataModel& record, std::optional<Date> startDate, std::optional<Date> endDate)
{
    const Date added = record.dateAdded();
    return (!startDate || added >= *startDate) && (!endDate || added <= *endDate);
}

bool passesSignatureFilter(const FileMetadataModel& record, const std::vector<std::string>& signatureFilters)
{
    // std::ranges::max may not be given an empty range, so this return has to come first.
    if (signatureFilters.empty())
        return false;
    // One read, sized for the longest signature, serves every comparison: for signatures of 2 and
    // 4 bytes it asks for 4. A 3-byte file can still match the shorter one, since starts_with is
    // simply false for a signature longer than the bytes.
    const auto longest = std::ranges::max(signatureFilters, {}, &std::string::size).size();
    const auto leadingBytes = readSignature(record.url(), longest);
    if (!leadingBytes)
        return false;
    return std::ranges::any_of(signatureFilters,
                               [&](const std::string& signature) { return leadingBytes->starts_with(signature); });
}

bool passesFilenameFilter(const FileMetadataModel& record, const std::vector<std::string>& filenameFilters)
{
    const std::string name = lowercased(record.filename());
    return std::ranges::any_of(filenameFilters, [&name](const std::string& filter) {
        // The emptiness check comes first because find returns 0 for an empty string, which would
        // let every name pass.
        return !filter.empty() && name.find(lowercased(filter)) != std::string::npos;
    });
}

bool passesKeywordFilter1(const FileMetadataModel& record, const std::vector<std::string>& fileKeywordFilters)
{
    return documentContainsKeyword(record.url(), documentKind(record.url()), fileKeywordFilters);
}

bool passesKeywordFilter(const FileMetadataModel& record, const std::vector<std::string>& fileKeywordFilters)
{
    return pdfOrUtf8TextContainsKeyword(record.url(), fileKeywordFilters);
}

std::optional<std::string> readSignature(const std::filesystem::path& url, std::size_t length)
{
    if (length == 0)
        return std::nullopt;
    auto file = RegularFile::open(url, RegularFile::Links::refuse);
    if (!file)
        return std::nullopt;
    auto bytes = file->readAt(length, 0);
    if (!bytes || bytes->empty())
        return std::nullopt;
    return bytes;
}

} // namespace quarn
