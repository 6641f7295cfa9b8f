/*
 * Keeps the names, size, inode and six timestamps of one file and turns them into a readable text,
 * a table row, JSON or timeline events. toFileEvents is the conversion that leaves out unknown
 * dates; the others write all six whatever they hold. Table cells show milliseconds in the current
 * time zone, while the readable text shows whole seconds in UTC, so one moment can look different
 * in the two. Column titles and JSON field names are separate sets, and only the field names
 * matter for decoding.
 */
#include "core/Models/FileMetadataModel.h"

#include "core/Extensions/DateExtensions.h"
#include "core/Extensions/RawValue.h"
#include "core/Models/FileEventModel.h"
#include "core/Models/JSONCoding.h"
#include "core/Utils/Utils.h"

#include <map>
#include <ranges>

namespace quarn {
namespace {

using MetadataHeader = FileMetadataModel::HeaderName;

std::string tableDate(Date date)
{
    return formatted(date, DateFormat::dateTimeWithMilliseconds, TimeZone::current());
}

// The platform's standard description of a date: UTC, whole seconds.
std::string dateDescription(Date date)
{
    // The offset is a fixed text and is correct only because the date is formatted in UTC; both
    // have to change together. A result looks like "2024-01-02 03:04:05 +0000".
    return formatted(date, DateFormat::dateTimeWithSeconds, TimeZone::utc()) + " +0000";
}

} // namespace

// The two letters that open each timestamp title are also the labels in toFileEvents. They are
// written out separately there, so a changed abbreviation has to be changed in both places.
std::string_view rawValue(MetadataHeader name)
{
    switch (name) {
    case MetadataHeader::name:
        return "Name";
    case MetadataHeader::extension:
        return "Extension";
    case MetadataHeader::path:
        return "Path";
    case MetadataHeader::size:
        return "Size";
    case MetadataHeader::inode:
        return "Inode";
    case MetadataHeader::contentCreation:
        return "CC (Content Creation)";
    case MetadataHeader::contentModification:
        return "CM (Content Modification)";
    case MetadataHeader::fsCreation:
        return "FC (FS Creation)";
    case MetadataHeader::fsChange:
        return "FS (FS Change)";
    case MetadataHeader::dateAdded:
        return "DA (Date Added)";
    case MetadataHeader::lastUsed:
        return "LU (Last Used)";
    }
    return {};
}

std::optional<MetadataHeader> fileMetadataHeaderNameFromRawValue(std::string_view text)
{
    return caseWithRawValue(FileMetadataModel::allCases, text);
}

std::vector<std::string> FileMetadataModel::allValues()
{
    return rawValues(allCases);
}

// filePath_ is taken from the member url_, because the parameter has been moved from by then. For
// this url_ has to be declared before filePath_, since declaration order and not the order of this
// list decides which is initialized first.
FileMetadataModel::FileMetadataModel(std::filesystem::path url, std::string filename, std::string fileExtension,
                                     Date contentCreationDate, Date contentModificationDate, Date fsCreationDate,
                                     Date fsContentChangeDate, Date dateAdded, Date lastUsedDate,
                                     std::int64_t fileSize, std::uint64_t inode)
    : url_(std::move(url)), filePath_(url_.string()), filename_(std::move(filename)),
      fileExtension_(std::move(fileExtension)), contentCreationDate_(contentCreationDate),
      contentModificationDate_(contentModificationDate), fsCreationDate_(fsCreationDate),
      fsContentChangeDate_(fsContentChangeDate), dateAdded_(dateAdded), lastUsedDate_(lastUsedDate),
      fileSize_(fileSize), inode_(inode)
{
}

// Starts with every title, but callers may change the list, and the change holds for the whole
// process. allValues() still gives the full set, and toDict() does not look at this list: it fills
// in all eleven columns. Only the first initialization is synchronised between threads, not later
// changes.
std::vector<std::string>& FileMetadataModel::header()
{
    static std::vector<std::string> titles = allValues();
    return titles;
}

std::string FileMetadataModel::toString() const
{
    // The order of the entries is the order of the printed lines. The titles are views of string
    // literals and stay valid, while the values are strings owned by the array. Only here does an
    // empty extension become "N/A"; toDict and toJSON leave it empty.
    const std::pair<std::string_view, std::string> lines[] = {
        {"Name", filename_},
        {"Extension", fileExtension_.empty() ? "N/A" : fileExtension_},
        {"URL", json_coding::fileURLText(url_)},
        {"Path", filePath_},
        {rawValue(MetadataHeader::contentCreation), dateDescription(contentCreationDate_)},
        {rawValue(MetadataHeader::fsCreation), dateDescription(fsCreationDate_)},
        {rawValue(MetadataHeader::contentModification), dateDescription(contentModificationDate_)},
        {rawValue(MetadataHeader::fsChange), dateDescription(fsContentChangeDate_)},
        {rawValue(MetadataHeader::dateAdded), dateDescription(dateAdded_)},
        {rawValue(MetadataHeader::lastUsed), dateDescription(lastUsedDate_)},
        {"Size", Utils::formatSize(fileSize_, Utils::CountStyle::file)},
        {"Inode", std::to_string(inode_)},
    };
    std::string text;
    // The line break goes in before every line but the first, so the text does not end with one.
    for (const auto& [title, value] : lines) {
        if (!text.empty())
            text += '\n';
        text.append(title).append(": ").append(value);
    }
    return text;
}

nlohmann::json FileMetadataModel::toDict() const
{
    // The library makes an object of these pairs and sorts its keys, so "CC (Content Creation)"
    // comes before "Name" whatever the order here. Code that needs the column order has to take it
    // from the list of titles.
    return {
        {rawValue(MetadataHeader::name), filename_},
        {rawValue(MetadataHeader::extension), fileExtension_},
        {rawValue(MetadataHeader::path), filePath_},
        {rawValue(MetadataHeader::contentCreation), tableDate(contentCreationDate_)},
        {rawValue(MetadataHeader::contentModification), tableDate(contentModificationDate_)},
        {rawValue(MetadataHeader::fsCreation), tableDate(fsCreationDate_)},
        {rawValue(MetadataHeader::fsChange), tableDate(fsContentChangeDate_)},
        {rawValue(MetadataHeader::dateAdded), tableDate(dateAdded_)},
        {rawValue(MetadataHeader::lastUsed), tableDate(lastUsedDate_)},
        {rawValue(MetadataHeader::size), Utils::formatSize(fileSize_, Utils::CountStyle::file)},
        {rawValue(MetadataHeader::inode), inode_},
    };
}

// Gives one event for each distinct moment. If content creation and FS creation are both 10:00:00,
// content modification is 11:00:00 and the rest are unknown, the result is two events, "CC-FC" and
// then "CM". A file whose six timestamps are all unknown gives an empty list.
std::vector<FileEventModel> FileMetadataModel::toFileEvents() const
{
    const std::pair<Date, std::string_view> stamps[] = {
        {contentCreationDate_, "CC"}, {fsCreationDate_, "FC"}, {contentModificationDate_, "CM"},
        {fsContentChangeDate_, "FS"}, {dateAdded_, "DA"},     {lastUsedDate_, "LU"},
    };
    // Exact equality: a difference of a nanosecond makes two rows.
    std::map<Date, std::vector<std::string_view>> labelsByDate;
    // distantPast marks a missing timestamp and is no real moment. Without this test the unknown
    // ones would gather in a row of their own, ahead of all others, as it is the smallest Date.
    for (const auto& [date, label] : stamps)
        if (date != distantPast)
            labelsByDate[date].push_back(label);

    std::vector<FileEventModel> events;
    // The map is ordered by date, so the events come out from earliest to latest without another
    // sort.
    for (auto& [date, labels] : labelsByDate) {
        // Makes the joined text independent of the order of the table above: when CC, FC and CM
        // coincide, the result is "CC-CM-FC" and not "CC-FC-CM".
        std::ranges::sort(labels);
        std::string joined;
        for (const auto label : labels)
            joined.append(joined.empty() ? "" : "-").append(label);
        // Only the joined labels are moved. The name, extension and url are copied, because each
        // event owns its texts and later rounds of the loop need them again.
        events.emplace_back(date, std::move(joined), filename_, fileExtension_, fileSize_, inode_, url_);
    }
    return events;
}

// Writes all twelve members, with a date equal to distantPast treated like any other. These keys
// have to match those in fromJSON letter for letter.
nlohmann::json FileMetadataModel::toJSON() const
{
    using namespace json_coding;
    json object = json::object();
    put(object, "url", fileURLText(url_));
    put(object, "filePath", filePath_);
    put(object, "filename", filename_);
    put(object, "fileExtension", fileExtension_);
    put(object, "contentCreationDate", contentCreationDate_);
    put(object, "contentModificationDate", contentModificationDate_);
    put(object, "fsCreationDate", fsCreationDate_);
    put(object, "fsContentChangeDate", fsContentChangeDate_);
    put(object, "dateAdded", dateAdded_);
    put(object, "lastUsedDate", lastUsedDate_);
    put(object, "fileSize", fileSize_);
    put(object, "inode", inode_);
    return object;
}

FileMetadataModel FileMetadataModel::fromJSON(const nlohmann::json& object)
{
    using namespace json_coding;
    // Starts empty and is filled key by key. A missing or mistyped member ends the decoding with
    // an exception, so a half-filled record never reaches the caller.
    FileMetadataModel metadata;
    metadata.url_ = pathFromFileURLText(required<std::string>(object, "url"));
    // Taken as stored and not rebuilt from the url, unlike in the constructor.
    metadata.filePath_ = required<std::string>(object, "filePath");
    metadata.filename_ = required<std::string>(object, "filename");
    metadata.fileExtension_ = required<std::string>(object, "fileExtension");
    metadata.contentCreationDate_ = required<Date>(object, "contentCreationDate");
    metadata.contentModificationDate_ = required<Date>(object, "contentModificationDate");
    metadata.fsCreationDate_ = required<Date>(object, "fsCreationDate");
    metadata.fsContentChangeDate_ = required<Date>(object, "fsContentChangeDate");
    metadata.dateAdded_ = required<Date>(object, "dateAdded");
    metadata.lastUsedDate_ = required<Date>(object, "lastUsedDate");
    metadata.fileSize_ = required<std::int64_t>(object, "fileSize");
    metadata.inode_ = required<std::uint64_t>(object, "inode");
    return metadata;
}

} // namespace quarn
