#include "core/Models/FileEventModel.h"

#include "core/Extensions/DateExtensions.h"
#include "core/Extensions/RawValue.h"
#include "core/Models/JSONCoding.h"
#include "core/Utils/Utils.h"

namespace quarn {

using Header = FileEventModel::HeaderName;

std::string_view rawValue(Header name)
{
    switch (name) {
    case Header::timeStamp:
        return "Timestamp";
    case Header::timeStampType:
        return "Timestamp Type";
    case Header::fileName:
        return "File Name";
    case Header::fileExtension:
        return "Extension";
    case Header::fileSize:
        return "Size";
    case Header::inode:
        return "Inode";
    case Header::path:
        return "Path";
    }
    return {};
}

std::optional<Header> fileEventHeaderNameFromRawValue(std::string_view text)
{
    return caseWithRawValue(FileEventModel::allCases, text);
}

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
    return {
        {rawValue(Header::timeStamp), formatted(timeStamp_, DateFormat::dateTimeWithMilliseconds, TimeZone::current())},
        {rawValue(Header::timeStampType), timeStampType_},
        {rawValue(Header::fileName), filename_},
        {rawValue(Header::fileExtension), fileExtension_},
        {rawValue(Header::fileSize), Utils::formatSize(fileSize_, Utils::CountStyle::file)},
        {rawValue(Header::inode), inode_},
        {rawValue(Header::path), path_},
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
    event.path_ = required<std::string>(object, "path");
    return event;
}

} // namespace quarn
