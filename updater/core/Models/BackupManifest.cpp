/*
 * Converts a backup run's record to JSON text and back. Encoding builds the document from the
 * manifest and its items, then escapes the slashes in the finished text. Decoding parses the text
 * and takes the members one by one through the json_decoding helpers, so the first absent or
 * malformed one ends the read with an exception and no partial manifest is returned. The volumes
 * in volumesLinksLedInto take no part in either direction, so a decoded manifest has none.
 */
#include "updater/core/Models/BackupManifest.h"

#include "updater/core/Models/JSONDecoding.h"
#include "updater/core/Utils/ISO8601.h"
#include "core/Extensions/RawValue.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

namespace quarn::updater {
namespace {

using Status = BackupItem::BackupItemStatus;

// The candidates for reading a status back. A new status belongs here as well as in the switch of
// rawValue, or decode refuses text that encode wrote.
constexpr std::array allStatuses{Status::pending, Status::backed_up, Status::restored, Status::missing, Status::failed};

// Outside its strings JSON text never holds a "/", so escaping every one of them
// escapes exactly the solidus characters inside string values.
std::string escapingSolidus(const std::string& json)
{
    std::string escaped;
    // Covers the unescaped length only; each slash adds one more character, as "a/b" (3) becomes
    // "a\/b" (4).
    escaped.reserve(json.size());
    for (char character : json) {
        if (character == '/')
            escaped += '\\';
        escaped += character;
    }
    return escaped;
}

} // namespace

std::string_view rawValue(Status status)
{
    switch (status) {
    case Status::pending: return "pending";
    case Status::backed_up: return "backed_up";
    case Status::restored: return "restored";
    case Status::missing: return "missing";
    case Status::failed: return "failed";
    }
    return {};
}

std::optional<Status> backupItemStatusFromRawValue(std::string_view text)
{
    return caseWithRawValue(allStatuses, text);
}

void VolumesRead::add(const std::string& volumeUuid)
{
    // Keeps the order of first arrival. An empty UUID, as a partition without a file system has,
    // identifies no volume and is skipped, as is one already held.
    if (!volumeUuid.empty() && std::ranges::find(uuids_, volumeUuid) == uuids_.end())
        uuids_.push_back(volumeUuid);
}

bool BackupManifest::savedAnything() const
{
    // Items that are pending, restored, missing or failed don't count, and a manifest without
    // items answers false.
    return std::ranges::any_of(items, [](const BackupItem& item) { return item.status == BackupItem::BackupItemStatus::backed_up; });
}

std::string BackupManifest::encode() const
{
    // Made an array explicitly: a default JSON value is null, so a run without items would write
    // null instead of [], and decode would refuse it.
    nlohmann::ordered_json itemsJSON = nlohmann::ordered_json::array();
    for (const BackupItem& item : items) {
        itemsJSON.push_back({
            {"relativePath", item.relativePath},
            {"volumeName", item.volumeName},
            {"isDirectory", item.isDirectory},
            {"status", rawValue(item.status)},
        });
    }
    // The ordered type keeps the members in the order written here, where the plain one would sort
    // them by key.
    const nlohmann::ordered_json manifest = {
        {"timestamp", iso8601String(timestamp)},
        {"backupPath", backupPath},
        {"driveSerial", driveSerial},
        {"items", std::move(itemsJSON)},
    };
    return escapingSolidus(manifest.dump(2));
}

BackupManifest BackupManifest::decode(std::string_view text)
{
    using namespace json_decoding;
    const nlohmann::json json = nlohmann::json::parse(text);
    requireObject(json, {});

    BackupManifest manifest;
    const std::string timestampText = requireString(json, "timestamp", {});
    const auto timestamp = parseISO8601(timestampText);
    if (!timestamp)
        throw DecodingError(DecodingError::Kind::dataCorrupted, {"timestamp"},
            "Expected date string to be ISO8601-formatted.");
    // The text holds whole seconds, so a time with a fraction doesn't come back equal to the one
    // encoded.
    manifest.timestamp = *timestamp;
    manifest.backupPath = requireString(json, "backupPath", {});
    manifest.driveSerial = requireString(json, "driveSerial", {});

    const nlohmann::json& itemsJSON = requireArray(json, "items", {});
    for (std::size_t index = 0; index < itemsJSON.size(); ++index) {
        // Names the element in errors: a bad status in the third item is reported at "items",
        // "Index 2", "status".
        const CodingPath path{"items", "Index " + std::to_string(index)};
        const nlohmann::json& itemJSON = itemsJSON[index];
        requireObject(itemJSON, path);
        BackupItem item;
        item.relativePath = requireString(itemJSON, "relativePath", path);
        item.volumeName = requireString(itemJSON, "volumeName", path);
        item.isDirectory = requireBool(itemJSON, "isDirectory", path);
        const std::string statusText = requireString(itemJSON, "status", path);
        const auto status = backupItemStatusFromRawValue(statusText);
        // An unknown word rejects the whole manifest instead of leaving the item at its default of
        // pending.
        if (!status) {
            CodingPath statusPath = path;
            statusPath.push_back("status");
            throw DecodingError(DecodingError::Kind::dataCorrupted, statusPath,
                "Cannot initialize BackupItemStatus from invalid String value " + statusText);
        }
        item.status = *status;
        manifest.items.push_back(std::move(item));
    }
    return manifest;
}

} // namespace quarn::updater
