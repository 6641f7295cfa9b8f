/*
 * Writes a volume record to JSON, reads it back and hashes it. The hash takes in the same twelve
 * members that the defaulted equality compares, so equal records have equal hashes. A decoded
 * record gets its own id and therefore neither equals the record it was written from nor replaces
 * it in a hashed set.
 */
#include "core/Models/DriveModel.h"

#include "core/Extensions/CollectionExtensions.h"
#include "core/Models/JSONCoding.h"

namespace quarn {
namespace {

// Mixes in whether there is a value before the value itself. An absent subtype thus adds one step,
// while a subtype of 0 adds two, and the two cases are not treated alike.
template <typename Value>
void mixOptional(std::size_t& seed, const std::optional<Value>& value)
{
    hashCombine(seed, value.has_value());
    if (value)
        hashCombine(seed, std::hash<Value>{}(*value));
}

} // namespace

nlohmann::json DriveModel::toJSON() const
{
    using namespace json_coding;
    json object = json::object();
    put(object, "id", id_.uuidString());
    putOptional(object, "uuid", uuid_);
    put(object, "name", name_);
    put(object, "url", fileURLText(url_));
    putOptional(object, "typeName", typeName_);
    putOptional(object, "subtype", subtype_);
    put(object, "isRemovable", isRemovable_);
    put(object, "isLocal", isLocal_);
    put(object, "isInternal", isInternal_);
    put(object, "isEncrypted", isEncrypted_);
    putOptional(object, "creationDate", creationDate_);
    put(object, "isBootVolume", isBootVolume_);
    return object;
}

DriveModel DriveModel::fromJSON(const nlohmann::json& object)
{
    using namespace json_coding;
    DriveModel drive; // a fresh id; "id" is never read
    drive.uuid_ = optional<std::string>(object, "uuid");
    drive.name_ = required<std::string>(object, "name");
    drive.url_ = pathFromFileURLText(required<std::string>(object, "url"));
    drive.typeName_ = optional<std::string>(object, "typeName");
    drive.subtype_ = optional<std::int64_t>(object, "subtype");
    drive.isRemovable_ = required<bool>(object, "isRemovable");
    drive.isLocal_ = required<bool>(object, "isLocal");
    drive.isInternal_ = required<bool>(object, "isInternal");
    drive.isEncrypted_ = required<bool>(object, "isEncrypted");
    drive.creationDate_ = optional<Date>(object, "creationDate");
    drive.isBootVolume_ = required<bool>(object, "isBootVolume");
    return drive;
}

} // namespace quarn

std::size_t std::hash<quarn::DriveModel>::operator()(const quarn::DriveModel& drive) const noexcept
{
    std::size_t seed = 0;
    quarn::hashCombine(seed, std::hash<std::string>{}(drive.id().uuidString()));
    quarn::mixOptional(seed, drive.uuid());
    quarn::hashCombine(seed, std::hash<std::string>{}(drive.name()));
    // hash_value agrees with path equality, under which "a//b" and "a/b" are equal; hashing the
    // text of the path would tell them apart and break the match with operator==.
    quarn::hashCombine(seed, std::filesystem::hash_value(drive.url()));
    quarn::mixOptional(seed, drive.typeName());
    quarn::mixOptional(seed, drive.subtype());
    for (bool flag : {drive.isRemovable(), drive.isLocal(), drive.isInternal(), drive.isEncrypted()})
        quarn::hashCombine(seed, flag);
    // mixOptional would need a std::hash for Date, so the same two steps are written out here with
    // the hash of the tick count.
    quarn::hashCombine(seed, drive.creationDate().has_value());
    if (drive.creationDate())
        quarn::hashCombine(seed, std::hash<quarn::Date::rep>{}(drive.creationDate()->time_since_epoch().count()));
    quarn::hashCombine(seed, drive.isBootVolume());
    return seed;
}
