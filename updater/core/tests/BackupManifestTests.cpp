/*
 * Checks the JSON form of a backup manifest in both directions, and the ISO 8601 text that holds
 * its time. A sample manifest is encoded and examined twice: as raw text, for what a parser would
 * hide, and as parsed JSON, for its values. Decoding is checked by a round trip and by handwritten
 * documents, where each faulty one must give its own kind of DecodingError.
 */
#include "updater/core/Errors/DecodingError.h"
#include "updater/core/Models/BackupManifest.h"
#include "updater/core/Utils/ISO8601.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quarn::updater {
namespace {

using namespace std::chrono;
using Status = BackupItem::BackupItemStatus;

// 2026-03-01T09:15:02Z and a fraction of a second, which the file drops.
const system_clock::time_point backupTime = sys_days{2026y / March / 1} + 9h + 15min + 2s + 750ms;

// The items differ in status and in being a folder or a file, so values swapped between items or
// written as constants show up.
BackupManifest sampleManifest()
{
    return BackupManifest{
        .timestamp = backupTime,
        .backupPath = "/Users/examiner/QUARN_TESSEL_BACKUP/2026-03-01T09:15:02Z",
        .driveSerial = "SN-0042",
        .items = {
            {"QuarnVesk Resources/Templates", "LIVE", true, Status::backed_up},
            {"Quarn Tessel Resources/search.db", "LIVE", false, Status::failed},
            {"Quarn Tessel Resources/shares.db", "LIVE", false, Status::missing},
        },
    };
}

TEST(BackupManifestTest, encodesEveryMemberWithTheSlashEscaped)
{
    const std::string text = sampleManifest().encode();

    // A JSON parser reads `\/` and `/` as the same character, so the escaping can be seen only in
    // the raw text.
    EXPECT_NE(text.find(R"("relativePath": "QuarnVesk Resources\/Templates")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("backupPath": "\/Users\/examiner\/QUARN_TESSEL_BACKUP\/2026-03-01T09:15:02Z")"),
        std::string::npos) << text;
    EXPECT_NE(text.find('\n'), std::string::npos) << "pretty-printed, one member per line";

    const auto json = nlohmann::json::parse(text);
    EXPECT_EQ(json.at("timestamp"), "2026-03-01T09:15:02Z");
    EXPECT_EQ(json.at("backupPath"), "/Users/examiner/QUARN_TESSEL_BACKUP/2026-03-01T09:15:02Z");
    EXPECT_EQ(json.at("driveSerial"), "SN-0042");
    ASSERT_EQ(json.at("items").size(), 3u);
    // Comparing the whole object also fails when an item gains a member that is not listed here.
    EXPECT_EQ(json.at("items")[0], (nlohmann::json{{"relativePath", "QuarnVesk Resources/Templates"},
                                       {"volumeName", "LIVE"}, {"isDirectory", true}, {"status", "backed_up"}}));
    EXPECT_EQ(json.at("items")[1].at("status"), "failed");
    EXPECT_EQ(json.at("items")[2].at("status"), "missing");
    EXPECT_EQ(json.at("items")[2].at("isDirectory"), false);
}

TEST(BackupManifestTest, withoutItemsWritesAnEmptyArray)
{
    BackupManifest manifest = sampleManifest();
    manifest.items.clear();
    const auto json = nlohmann::json::parse(manifest.encode());
    // An empty array has to be told from null, for which `empty()` is true as well; `at` throws if
    // the member is left out.
    EXPECT_TRUE(json.at("items").is_array());
    EXPECT_TRUE(json.at("items").empty());
}

TEST(BackupManifestTest, decodingTheEncodedTextGivesTheSameValuesToTheSecond)
{
    const BackupManifest original = sampleManifest();
    const BackupManifest decoded = BackupManifest::decode(original.encode());
    // The 750 ms are lost in the text, so 09:15:02.750 comes back as 09:15:02 and the original is
    // floored before comparing.
    EXPECT_EQ(decoded.timestamp, floor<seconds>(original.timestamp));
    EXPECT_EQ(decoded.backupPath, original.backupPath);
    EXPECT_EQ(decoded.driveSerial, original.driveSerial);
    EXPECT_EQ(decoded.items, original.items);
}

TEST(BackupManifestTest, statusRawValuesRoundTrip)
{
    for (Status status : {Status::pending, Status::backed_up, Status::restored, Status::missing, Status::failed})
        EXPECT_EQ(backupItemStatusFromRawValue(rawValue(status)), status);
    EXPECT_EQ(rawValue(Status::backed_up), "backed_up");
    // The match is case-sensitive, and a text that is no raw value gives nullopt instead of a
    // default status.
    EXPECT_EQ(backupItemStatusFromRawValue("Backed_Up"), std::nullopt);
}

TEST(BackupManifestTest, decodingChecksEveryMemberAndIgnoresExtraOnes)
{
    const std::string item = R"({"relativePath": "a\/b", "volumeName": "LIVE", "isDirectory": true, "status": "restored", "extra": 1})";
    // Puts the items between the brackets as they are, so an empty string makes a valid empty
    // array and leaves the timestamp as the only possible fault.
    const auto document = [](const std::string& items, const std::string& timestamp = "2026-03-01T09:15:02Z") {
        return R"({"timestamp": ")" + timestamp + R"(", "backupPath": "/b", "driveSerial": "S", "items": [)" + items + "]}";
    };

    const BackupManifest decoded = BackupManifest::decode(document(item));
    ASSERT_EQ(decoded.items.size(), 1u);
    EXPECT_EQ(decoded.items[0].relativePath, "a/b");
    EXPECT_EQ(decoded.items[0].status, Status::restored);

    struct Failure {
        std::string text;
        DecodingError::Kind kind;
    };
    // In order: an unknown status, a missing `isDirectory`, a string where a boolean belongs, a
    // timestamp without its `T` and `Z`, and a missing `driveSerial`.
    const std::vector<Failure> failures{
        {document(R"({"relativePath": "a", "volumeName": "LIVE", "isDirectory": true, "status": "copied"})"),
            DecodingError::Kind::dataCorrupted},
        {document(R"({"relativePath": "a", "volumeName": "LIVE", "status": "failed"})"), DecodingError::Kind::keyNotFound},
        {document(R"({"relativePath": "a", "volumeName": "LIVE", "isDirectory": "yes", "status": "failed"})"),
            DecodingError::Kind::typeMismatch},
        {document("", "2026-03-01 09:15:02"), DecodingError::Kind::dataCorrupted},
        {R"({"timestamp": "2026-03-01T09:15:02Z", "backupPath": "/b", "items": []})", DecodingError::Kind::keyNotFound},
    };
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.text);
        try {
            BackupManifest::decode(failure.text);
            // Records the failure without leaving the loop, so the remaining documents are still
            // tried. An exception of another type is not caught here and fails the test.
            ADD_FAILURE() << "decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), failure.kind);
        }
    }
}

TEST(ISO8601Test, formatsAndReadsTheInternetDateTimeInUTC)
{
    // The fraction is cut off, not rounded: 2.750 seconds are written as 02, not 03.
    EXPECT_EQ(iso8601String(backupTime), "2026-03-01T09:15:02Z");
    EXPECT_EQ(parseISO8601("2026-03-01T09:15:02Z"), floor<seconds>(backupTime));
    // Refused in turn: no zone, an offset instead of `Z`, a day that February lacks, hour 24, a
    // fraction of a second, and an empty text.
    for (const char* text : {"2026-03-01T09:15:02", "2026-03-01T09:15:02+01:00", "2026-02-30T09:15:02Z",
             "2026-03-01T24:00:00Z", "2026-03-01T09:15:02.5Z", ""})
        EXPECT_EQ(parseISO8601(text), std::nullopt) << text;
}

} // namespace
} // namespace quarn::updater
