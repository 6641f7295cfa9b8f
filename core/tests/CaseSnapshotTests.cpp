/*
 * Checks how a case snapshot is written to JSON and read back. The tests start from a minimal
 * document with the required members, then fill in optional ones or damage a single member. Much
 * of the comparison is done on the JSON itself, because it shows whether an absent value was left
 * out or written as null. Reading is all or nothing: one required member missing, or one member of
 * the wrong type, makes fromJSON throw.
 */
#include "core/Models/CaseSnapshot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace quarn {
namespace {

using nlohmann::json;
using namespace std::chrono;

// Holds only members that reading requires; optional ones such as caseName and paths are absent.
// Each call parses a new document, so a test may alter its copy freely.
json minimalSnapshot()
{
    return json::parse(R"({
        "deviceInfo": {"Model": "iPhone 15", "iOS": "17.4"},
        "selectedArtifactKeys": ["callHistory", "sms"],
        "caseInfo": {"caseNumber": "2026-117", "outputDir": "/cases/out", "deviceTimeZone": "Europe/Berlin",
                     "isSpotlightEnabled": false},
        "selectedPluginGroupTitles": ["Communication"],
        "isForMac": false})");
}

// Fills in the optional case details and turns isSpotlightEnabled from false to true, so that a
// member dropped while writing or reading shows up as a difference.
CaseSnapshot fullSnapshot()
{
    CaseSnapshot snapshot = CaseSnapshot::fromJSON(minimalSnapshot());
    auto& info = snapshot.caseInfo;
    info.caseName = "Harbour";
    info.examiner = "Dana Reyes";
    info.examinerPhone = "+1 555 0100";
    info.examinerEmail = "dana@example.org";
    info.agency = "County Lab";
    info.agencyAddress = "1 Main St";
    info.evidenceNo = "E-7";
    info.location = "Dock 4";
    info.notes = "seized at 09:10";
    info.deviceTimeZoneOffset = "+01:00";
    info.selectedTimeZone = "UTC";
    info.selectedTimeZoneOffset = "+00:00";
    // The 123 ms make sure that the stored time keeps fractions of a second.
    info.startTime = sys_days{2026y / March / 1} + 8h + 123ms;
    info.endTime = sys_days{2026y / March / 2};
    info.selectedDrive = DriveModel::fromJSON(json::parse(R"({"name": "Evidence", "url": "file:///Volumes/Evidence",
        "isRemovable": true, "isLocal": true, "isInternal": false, "isEncrypted": false, "isBootVolume": false})"));
    info.isSpotlightEnabled = true;
    // The values go by position. The last one, hostSweepOutput, stays empty because this is a
    // mobile case.
    snapshot.paths = CaseSnapshot::Paths{"/", "CSV", "SQLite", "Temp", "Global Timeline", "Decrypted", "iLEAPP",
                                         std::nullopt};
    snapshot.isForMac = false;
    return snapshot;
}

TEST(CaseSnapshotTest, RoundTripKeepsEveryField)
{
    const CaseSnapshot original = fullSnapshot();
    const json encoded = original.toJSON();
    // Goes through the JSON library's own conversion, so the round trip covers that route as well
    // as the fromJSON calls used elsewhere.
    const auto decoded = encoded.get<CaseSnapshot>();

    EXPECT_EQ(decoded.deviceInfo, original.deviceInfo);
    EXPECT_EQ(decoded.selectedArtifactKeys, original.selectedArtifactKeys);
    EXPECT_EQ(decoded.selectedPluginGroupTitles, original.selectedPluginGroupTitles);
    EXPECT_EQ(decoded.paths, original.paths);
    EXPECT_EQ(decoded.isForMac, original.isForMac);
    EXPECT_EQ(decoded.caseInfo.startTime, original.caseInfo.startTime);
    EXPECT_EQ(decoded.caseInfo.endTime, original.caseInfo.endTime);
    // Ends the test here when the drive is missing, because the next check dereferences it.
    ASSERT_TRUE(decoded.caseInfo.selectedDrive);
    EXPECT_EQ(decoded.caseInfo.selectedDrive->url(), "/Volumes/Evidence");
    // The drive comes back with a new identity, everything else unchanged.
    auto withoutDriveIds = [](json object) {
        // The lambda received a copy, so encoded keeps its drive id and stays intact for the
        // checks below.
        object["caseInfo"]["selectedDrive"].erase("id");
        return object;
    };
    // Comparing the whole documents covers the details not checked one by one above, such as the
    // examiner and the notes.
    EXPECT_EQ(withoutDriveIds(decoded.toJSON()), withoutDriveIds(encoded));

    EXPECT_EQ(encoded["caseInfo"]["caseName"], "Harbour");
    EXPECT_EQ(encoded["paths"]["tempURL"], "Temp");
    // Seconds since 1 January 2001.
    EXPECT_DOUBLE_EQ(encoded["caseInfo"]["endTime"].get<double>(), 794102400.0);
}

TEST(CaseSnapshotTest, AbsentOptionalsAreLeftOutAndEmptyCollectionsWritten)
{
    auto source = minimalSnapshot();
    source["deviceInfo"] = json::object();
    source["selectedArtifactKeys"] = json::array();
    source["selectedPluginGroupTitles"] = json::array();
    source["caseInfo"]["caseName"] = nullptr;

    const json encoded = CaseSnapshot::fromJSON(source).toJSON();
    // A null caseName is read as absent and then not written at all, so the key has to go from the
    // source before the two documents can be equal.
    source["caseInfo"].erase("caseName");
    EXPECT_EQ(encoded, source);
    EXPECT_TRUE(encoded["deviceInfo"].is_object());
    EXPECT_TRUE(encoded["selectedArtifactKeys"].is_array());

    auto nullPaths = minimalSnapshot();
    // An explicit null means the same as a missing key here: the snapshot has no paths.
    nullPaths["paths"] = nullptr;
    EXPECT_FALSE(CaseSnapshot::fromJSON(nullPaths).paths);
}

TEST(CaseSnapshotTest, PathsOfAMacAndOfAMobileCaseWriteOnlyTheirOwnFolders)
{
    // The last three positions are decryptedBackup, ileappOutput and hostSweepOutput. A Mac case
    // sets only the last of them, a mobile case only the first two.
    const CaseSnapshot::Paths mac{"/", "CSV", "SQLite", "Temp", "Timeline", std::nullopt, std::nullopt, "HostSweep"};
    const json macJSON = mac.toJSON();
    EXPECT_TRUE(macJSON.contains("hostSweepOutput"));
    EXPECT_FALSE(macJSON.contains("decryptedBackup"));
    EXPECT_FALSE(macJSON.contains("ileappOutput"));
    EXPECT_EQ(CaseSnapshot::Paths::fromJSON(macJSON), mac);

    const CaseSnapshot::Paths mobile{"/", "CSV", "SQLite", "Temp", "Timeline", "Decrypted", "iLEAPP", std::nullopt};
    const json mobileJSON = mobile.toJSON();
    EXPECT_FALSE(mobileJSON.contains("hostSweepOutput"));
    EXPECT_EQ(mobileJSON["decryptedBackup"], "Decrypted");
    EXPECT_EQ(CaseSnapshot::Paths::fromJSON(mobileJSON), mobile);
}

TEST(CaseSnapshotTest, AMissingOrMistypedMemberFailsTheWholeSnapshot)
{
    // Describes one way to damage a valid snapshot: either the member is removed, or value is put
    // in its place.
    struct Case {
        json::json_pointer member;
        json value; // null with `remove` false: the member holds JSON null
        bool remove;
    };
    // The minimal snapshot has no paths, so they are added here to give the "/paths/..." entries
    // something to damage. The three optional folders stay empty.
    const auto withPaths = [] {
        auto snapshot = minimalSnapshot();
        snapshot["paths"] = CaseSnapshot::Paths{"/", "CSV", "SQLite", "Temp", "Timeline", {}, {}, {}}.toJSON();
        return snapshot;
    }();
    // Optional members appear only with a wrong type, such as 7 for caseName, since leaving them
    // out is allowed. The list of pairs for deviceInfo carries data much like an object's but must
    // still be refused.
    const Case cases[] = {
        {json::json_pointer("/deviceInfo"), {}, true},
        {json::json_pointer("/selectedArtifactKeys"), {}, true},
        {json::json_pointer("/caseInfo"), {}, true},
        {json::json_pointer("/selectedPluginGroupTitles"), {}, true},
        {json::json_pointer("/isForMac"), {}, true},
        {json::json_pointer("/caseInfo/caseNumber"), {}, true},
        {json::json_pointer("/caseInfo/outputDir"), {}, true},
        {json::json_pointer("/caseInfo/deviceTimeZone"), {}, true},
        {json::json_pointer("/caseInfo/isSpotlightEnabled"), {}, true},
        {json::json_pointer("/paths/mainFolder"), {}, true},
        {json::json_pointer("/paths/csv"), {}, true},
        {json::json_pointer("/paths/sqlite"), {}, true},
        {json::json_pointer("/paths/tempURL"), {}, true},
        {json::json_pointer("/paths/globalTimeline"), {}, true},
        {json::json_pointer("/isForMac"), nullptr, false},
        {json::json_pointer("/isForMac"), "false", false},
        {json::json_pointer("/caseInfo/caseNumber"), nullptr, false},
        {json::json_pointer("/caseInfo/caseName"), 7, false},
        {json::json_pointer("/caseInfo/startTime"), "2026-03-01", false},
        {json::json_pointer("/caseInfo/selectedDrive"), "Evidence", false},
        {json::json_pointer("/paths/hostSweepOutput"), false, false},
        {json::json_pointer("/deviceInfo/Model"), 15, false},
        {json::json_pointer("/deviceInfo"), json::parse(R"([["Model", "iPhone"]])"), false},
        {json::json_pointer("/selectedArtifactKeys"), json::parse(R"(["sms", 2])"), false},
        {json::json_pointer("/selectedArtifactKeys"), "sms", false},
        {json::json_pointer("/paths"), json::array(), false},
    };
    for (const auto& [member, value, remove] : cases) {
        // A new copy for each case keeps the damage to one member, so the exception can be traced
        // to it.
        auto broken = withPaths;
        // For "/caseInfo/caseNumber" the parent is "/caseInfo" and the key erased from it is
        // "caseNumber". For a top-level member such as "/paths" the parent would be the document
        // itself.
        if (remove)
            broken[member.parent_pointer()].erase(member.back());
        else
            broken[member] = value;
        // json::exception is the common base of the library's errors, so it covers both a missing
        // key and a wrong type.
        EXPECT_THROW(CaseSnapshot::fromJSON(broken), json::exception)
            << member.to_string() << (remove ? " removed" : " = " + value.dump());
    }
    // The undamaged document has to load, or the exceptions above could have come from the shared
    // starting point.
    EXPECT_NO_THROW(CaseSnapshot::fromJSON(withPaths));
}

} // namespace
} // namespace quarn
