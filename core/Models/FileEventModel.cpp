/*
 * Carries one timeline row and gives it out in two forms. toDict is meant for display, with column
 * titles as keys and the date and size as formatted texts; toJSON keeps field names and
 * unformatted values, and is the form that fromJSON reads back. The titles come from one switch
 * shared by header, toDict and the lookup by text, so renaming a column there reaches all three
 * and leaves the stored JSON alone.
 */
#include "core/Models/FileEventModel.h"

#include "core/Extensions/DateExtensions.h"
#include "core/Extensions/RawValue.h"
#include "core/Models/JSONCoding.h"
#include "core/Utils/Utils.h"

namespace quarn {

using EventHeader = FileEventModel::HeaderName;

std::string_view rawValue(EventHeader name)
{
    switch (name) {
    case EventHeader::timeStamp:
        return "Timestamp";
    case EventHeader::timeStampType:
        return "Timestamp Type";
    case EventHeader::fileName:
        return "File Name";
    case EventHeader::fileExtension:
        return "Extension";
    case EventHeader::fileSize:
        return "Size";
    case EventHeader::inode:
        return "Inode";
    case EventHeader::path:
        return "Path";
    }
    return {};
}

std::optional<EventHeader> fileEventHeaderNameFromRawValue(std::string_view text)
{
    return caseWithRawValue(FileEventModel::allCases, text);
}

// path_ is made from the member url_, because the parameter has already been moved from. This
// relies on url_ being declared before path_, as members are initialized in declaration order.
FileEventModel::FileEventModel(Date timeStamp, std::string timeStampType, std::string filename,
                               std::string fileExtension, std::int64_t fileSize, std::uint64_t inode,
                               std::filesystem::path url)
    : timeStamp_(timeStamp), timeStampType_(std::move(timeStampType)), filename_(std::move(filename)),
      fileExtension_(std::move(fileExtension)), fileSize_(fileSize), inode_(inode), url_(std::move(url)),
      path_(url_.string())
{
}

std::vector<std::string> FileEventModel::header()
{
    return rawValues(allCases);
}

nlohmann::json FileEventModel::toDict() const
{
    // Each element is a pair that starts with a string, so the library builds an object and not an
    // array. The object sorts its keys, so the column order has to come from header(). The
    // timestamp text names no time zone, since its pattern has none.
    return {
        {rawValue(EventHeader::timeStamp), formatted(timeStamp_, DateFormat::dateTimeWithMilliseconds, TimeZone::current())},
        {rawValue(EventHeader::timeStampType), timeStampType_},
        {rawValue(EventHeader::fileName), filename_},
        {rawValue(EventHeader::fileExtension), fileExtension_},
        {rawValue(EventHeader::fileSize), Utils::formatSize(fileSize_, Utils::CountStyle::file)},
        {rawValue(EventHeader::inode), inode_},
        {rawValue(EventHeader::path), path_},
    };
}

nlohmann::json FileEventModel::toJSON() const
{
    using namespace json_coding;
    json object = json::object();
    put(object, "timeStamp", timeStamp_);
    put(object, "timeStampType", timeStampType_);
    put(object, "filename", filename_);
    put(object, "fileExtension", fileExtension_);
    put(object, "fileSize", fileSize_);
    put(object, "inode", inode_);
    put(object, "url", fileURLText(url_));
    put(object, "path", path_);
    return object;
}

FileEventModel FileEventModel::fromJSON(const nlohmann::json& object)
{
    using namespace json_coding;
    FileEventModel event;
    event.timeStamp_ = required<Date>(object, "timeStamp");
    event.timeStampType_ = required<std::string>(object, "timeStampType");
    event.filename_ = required<std::string>(object, "filename");
    event.fileExtension_ = required<std::string>(object, "fileExtension");
    event.fileSize_ = required<std::int64_t>(object, "fileSize");
    event.inode_ = required<std::uint64_t>(object, "inode");
    event.url_ = pathFromFileURLText(required<std::string>(object, "url"));
    // Read from its own key and not derived from the url as in the constructor, so the path stays
    // as it was stored, even if it differs from the url.
    event.path_ = required<std::string>(object, "path");
    return event;
}

} // namespace quarn
