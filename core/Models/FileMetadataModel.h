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

class FileEventModel;

// The metadata of one file: where it is, its name, six timestamps, its size and
// its node number. A timestamp the source does not know holds `distantPast`.
// Immutable; Utils::extractMetadataWithSTAT and Utils::extractMetadataWithMDLS
// make it from a file.
class FileMetadataModel {
public:
    // The table columns; the raw value is the column title. The two letters that
    // open a timestamp's title are its label throughout the library.
    enum class HeaderName {
        name,
        extension,
        path,
        size,
        inode,
        contentCreation,
        contentModification,
        fsCreation,
        fsChange,
        dateAdded,
        lastUsed,
    };
    static constexpr std::array allCases{HeaderName::name,
                                         HeaderName::extension,
                                         HeaderName::path,
                                         HeaderName::size,
                                         HeaderName::inode,
                                         HeaderName::contentCreation,
                                         HeaderName::contentModification,
                                         HeaderName::fsCreation,
                                         HeaderName::fsChange,
                                         HeaderName::dateAdded,
                                         HeaderName::lastUsed};
    static constexpr std::array dateValues{HeaderName::contentCreation, HeaderName::contentModification,
                                           HeaderName::fsCreation,      HeaderName::fsChange,
                                           HeaderName::dateAdded,       HeaderName::lastUsed};
    // The titles of allCases, in order.
    static std::vector<std::string> allValues();

    // `filePath` is the path of `url`.
    FileMetadataModel(std::filesystem::path url, std::string filename, std::string fileExtension,
                      Date contentCreationDate, Date contentModificationDate, Date fsCreationDate,
                      Date fsContentChangeDate, Date dateAdded, Date lastUsedDate, std::int64_t fileSize,
                      std::uint64_t inode);

    const std::filesystem::path& url() const { return url_; }
    const std::string& filePath() const { return filePath_; }
    const std::string& filename() const { return filename_; }
    const std::string& fileExtension() const { return fileExtension_; }
    Date contentCreationDate() const { return contentCreationDate_; }
    Date contentModificationDate() const { return contentModificationDate_; }
    Date fsCreationDate() const { return fsCreationDate_; }
    Date fsContentChangeDate() const { return fsContentChangeDate_; }
    Date dateAdded() const { return dateAdded_; }
    Date lastUsedDate() const { return lastUsedDate_; }
    std::int64_t fileSize() const { return fileSize_; }
    std::uint64_t inode() const { return inode_; }

    // The column titles a table shows, in order; allValues() until a caller
    // replaces it. Replace it only while no other thread reads it.
    static std::vector<std::string>& header();

    // Twelve "<title>: <value>" lines, the dates in UTC ("2024-05-01 14:03:22 +0000").
    std::string toString() const;
    // Column title -> value: texts, and the inode as a number; no entry for the URL.
    nlohmann::json toDict() const;
    // One timeline row per distinct known timestamp, in time order.
    std::vector<FileEventModel> toFileEvents() const;

    // The twelve fields under their names; the url as a file URL text, dates as
    // seconds since 1 January 2001.
    nlohmann::json toJSON() const;
    // All twelve members are required; a stored "filePath" is kept as it is.
    // Throws nlohmann::json::exception naming a missing or mistyped member.
    static FileMetadataModel fromJSON(const nlohmann::json& json);

private:
    FileMetadataModel() = default;

    std::filesystem::path url_;
    std::string filePath_;
    std::string filename_;
    std::string fileExtension_;
    Date contentCreationDate_;
    Date contentModificationDate_;
    Date fsCreationDate_;
    Date fsContentChangeDate_;
    Date dateAdded_;
    Date lastUsedDate_;
    std::int64_t fileSize_ = 0;
    std::uint64_t inode_ = 0;
};

// The column title ("Name", "CC (Content Creation)", ...).
std::string_view rawValue(FileMetadataModel::HeaderName name);
// Only the exact title gives a case.
std::optional<FileMetadataModel::HeaderName> fileMetadataHeaderNameFromRawValue(std::string_view text);

} // namespace quarn

namespace nlohmann {
template <>
struct adl_serializer<quarn::FileMetadataModel> {
    static quarn::FileMetadataModel from_json(const json& json) { return quarn::FileMetadataModel::fromJSON(json); }
    static void to_json(json& json, const quarn::FileMetadataModel& metadata) { json = metadata.toJSON(); }
};
} // namespace nlohmann
