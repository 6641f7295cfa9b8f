#pragma once

#include "core/Models/Date.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// One row of a file's event timeline: a moment and the labels of every
// timestamp of the file that falls on it ("CC-FC"). Made by
// FileMetadataModel::toFileEvents().
class FileEventModel {
public:
    enum class HeaderName { timeStamp, timeStampType, fileName, fileExtension, fileSize, inode, path };
    static constexpr std::array allCases{HeaderName::timeStamp, HeaderName::timeStampType, HeaderName::fileName,
                                         HeaderName::fileExtension, HeaderName::fileSize, HeaderName::inode,
                                         HeaderName::path};

    // `path` is the path of `url`.
    FileEventModel(Date timeStamp, std::string timeStampType, std::string filename, std::string fileExtension,
                   std::int64_t fileSize, std::uint64_t inode, std::filesystem::path url);

    Date timeStamp() const { return timeStamp_; }
    const std::string& timeStampType() const { return timeStampType_; }
    const std::filesystem::path& url() const { return url_; }
    const std::string& path() const { return path_; }

    // The seven column titles, in order.
    static std::vector<std::string> header();

    // Column title -> value: texts, and the inode as a number; no entry for the URL.
    nlohmann::json toDict() const;

    // The eight fields under their names; the url as a file URL text, the date as
    // seconds since 1 January 2001.
    nlohmann::json toJSON() const;
    // All eight members are required. Throws nlohmann::json::exception naming a
    // missing or mistyped member.
    static FileEventModel fromJSON(const nlohmann::json& json);

private:
    FileEventModel() = default;

    Date timeStamp_;
    std::string timeStampType_;
    std::string filename_;
    std::string fileExtension_;
    std::int64_t fileSize_ = 0;
    std::uint64_t inode_ = 0;
    std::filesystem::path url_;
    std::string path_;
};

// The column title ("Timestamp", "File Name", ...).
std::string_view rawValue(FileEventModel::HeaderName name);
// Only the exact title gives a case.
std::optional<FileEventModel::HeaderName> fileEventHeaderNameFromRawValue(std::string_view text);

} // namespace quarn

namespace nlohmann {
template <>
struct adl_serializer<quarn::FileEventModel> {
    static quarn::FileEventModel from_json(const json& json) { return quarn::FileEventModel::fromJSON(json); }
    static void to_json(json& json, const quarn::FileEventModel& event) { json = event.toJSON(); }
};
} // namespace nlohmann
