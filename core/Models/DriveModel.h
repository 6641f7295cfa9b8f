#pragma once

#include "core/Models/Date.h"
#include "core/Models/UUID.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace quarn {

// One mounted volume as the file system describes it. Immutable; made by
// FileManagerService::fetchMountedDrives() or by decoding JSON, each time with a
// fresh `id`, so two records of the same volume never compare equal.
class DriveModel {
public:
    const UUID& id() const { return id_; }
    const std::optional<std::string>& uuid() const { return uuid_; }
    const std::string& name() const { return name_; }
    const std::filesystem::path& url() const { return url_; }
    const std::optional<std::string>& typeName() const { return typeName_; }
    const std::optional<std::int64_t>& subtype() const { return subtype_; }
    bool isRemovable() const { return isRemovable_; }
    bool isLocal() const { return isLocal_; }
    bool isInternal() const { return isInternal_; }
    bool isEncrypted() const { return isEncrypted_; }
    const std::optional<Date>& creationDate() const { return creationDate_; }
    bool isBootVolume() const { return isBootVolume_; }

    friend bool operator==(const DriveModel&, const DriveModel&) = default;

    // The JSON object with the field names as keys; absent optionals are left out.
    // The url is a file URL text, the date seconds since 1 January 2001 (UTC).
    nlohmann::json toJSON() const;
    // Reads every key but "id" (the url as a file URL text or a path); a missing required key or a value of the wrong
    // type throws nlohmann::json::exception naming that key.
    static DriveModel fromJSON(const nlohmann::json& json);

private:
    friend class FileManagerService;
    DriveModel() = default;

    UUID id_;
    std::optional<std::string> uuid_;
    std::string name_;
    std::filesystem::path url_;
    std::optional<std::string> typeName_;
    std::optional<std::int64_t> subtype_;
    bool isRemovable_ = false;
    bool isLocal_ = false;
    bool isInternal_ = false;
    bool isEncrypted_ = false;
    std::optional<Date> creationDate_;
    bool isBootVolume_ = false;
};

} // namespace quarn

namespace nlohmann {
template <>
struct adl_serializer<quarn::DriveModel> {
    static quarn::DriveModel from_json(const json& json) { return quarn::DriveModel::fromJSON(json); }
    static void to_json(json& json, const quarn::DriveModel& drive) { json = drive.toJSON(); }
};
} // namespace nlohmann

template <>
struct std::hash<quarn::DriveModel> {
    std::size_t operator()(const quarn::DriveModel& drive) const noexcept;
};
