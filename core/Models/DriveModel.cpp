#include "core/Models/DriveModel.h"

#include "core/Extensions/StringExtensions.h"
#include "core/Utils/FileURL.h"

#include <chrono>

namespace quarn {
namespace {

using Seconds = std::chrono::duration<double>;

// The reference date of the encoded dates: 2001-01-01 00:00:00 UTC.
constexpr auto referenceDate = std::chrono::sys_days{std::chrono::year{2001} / 1 / 1};

double secondsSinceReferenceDate(Date date)
{
    return std::chrono::duration_cast<Seconds>(date - referenceDate).count();
}

Date dateFromSecondsSinceReferenceDate(double seconds)
{
    return std::chrono::time_point_cast<Date::duration>(referenceDate + Seconds(seconds));
}

template <typename Value>
std::optional<Value> optionalValue(const nlohmann::json& json, const char* key)
{
    const auto found = json.find(key);
    if (found == json.end() || found->is_null())
        return std::nullopt;
    return found->get<Value>();
}

template <typename Value>
void putOptional(nlohmann::json& json, const char* key, const std::optional<Value>& value)
{
    if (value)
        json[key] = *value;
}

void mix(std::size_t& seed, std::size_t value)
{
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template <typename Value>
void mixOptional(std::size_t& seed, const std::optional<Value>& value)
{
    mix(seed, value.has_value());
    if (value)
        mix(seed, std::hash<Value>{}(*value));
}

} // namespace

nlohmann::json DriveModel::toJSON() const
{
    nlohmann::json json = nlohmann::json::object();
    json["id"] = id_.uuidString();
    putOptional(json, "uuid", uuid_);
    json["name"] = name_;
    json["url"] = fileURLString(url_);
    putOptional(json, "typeName", typeName_);
    putOptional(json, "subtype", subtype_);
    json["isRemovable"] = isRemovable_;
    json["isLocal"] = isLocal_;
    json["isInternal"] = isInternal_;
    json["isEncrypted"] = isEncrypted_;
    if (creationDate_)
        json["creationDate"] = secondsSinceReferenceDate(*creationDate_);
    json["isBootVolume"] = isBootVolume_;
    return json;
}

DriveModel DriveModel::fromJSON(const nlohmann::json& json)
{
    DriveModel drive; // a fresh id; "id" is never read
    drive.uuid_ = optionalValue<std::string>(json, "uuid");
    drive.name_ = json.at("name").get<std::string>();
    drive.url_ = decodedURLPath(dropFileSchemePrefix(json.at("url").get<std::string>()));
    drive.typeName_ = optionalValue<std::string>(json, "typeName");
    drive.subtype_ = optionalValue<std::int64_t>(json, "subtype");
    drive.isRemovable_ = json.at("isRemovable").get<bool>();
    drive.isLocal_ = json.at("isLocal").get<bool>();
    drive.isInternal_ = json.at("isInternal").get<bool>();
    drive.isEncrypted_ = json.at("isEncrypted").get<bool>();
    if (const auto seconds = optionalValue<double>(json, "creationDate"))
        drive.creationDate_ = dateFromSecondsSinceReferenceDate(*seconds);
    drive.isBootVolume_ = json.at("isBootVolume").get<bool>();
    return drive;
}

} // namespace quarn

std::size_t std::hash<quarn::DriveModel>::operator()(const quarn::DriveModel& drive) const noexcept
{
    std::size_t seed = 0;
    quarn::mix(seed, std::hash<std::string>{}(drive.id().uuidString()));
    quarn::mixOptional(seed, drive.uuid());
    quarn::mix(seed, std::hash<std::string>{}(drive.name()));
    quarn::mix(seed, std::filesystem::hash_value(drive.url()));
    quarn::mixOptional(seed, drive.typeName());
    quarn::mixOptional(seed, drive.subtype());
    for (bool flag : {drive.isRemovable(), drive.isLocal(), drive.isInternal(), drive.isEncrypted()})
        quarn::mix(seed, flag);
    quarn::mix(seed, drive.creationDate().has_value());
    if (drive.creationDate())
        quarn::mix(seed, std::hash<quarn::Date::rep>{}(drive.creationDate()->time_since_epoch().count()));
    quarn::mix(seed, drive.isBootVolume());
    return seed;
}
