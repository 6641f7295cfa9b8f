#include "updater/core/Services/BackupRunRecords.h"

#include "testing/FileContent.h"
#include "testing/TemporaryDirectory.h"
#include "updater/core/Utils/ISO8601.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace quarn::updater {
namespace {

namespace fs = std::filesystem;
using Status = BackupItem::BackupItemStatus;

constexpr auto firstRun = std::chrono::sys_days{std::chrono::March / 1 / 2026} + std::chrono::hours(9);

// How far a run got with its drive, as its records tell it.
enum class Ended {
    beforeTheWrite,  // no record: the run stopped before the helper started
    driveUntouched,  // the helper ended before its copy, and the record was withdrawn
    duringTheWrite,  // killed, crashed or cut off: the record of the write alone
    restored,        // every configuration back on the drive
};

// What a run copied of the drive's configuration folder.
enum class Saved {
    nothing,
    settings,
    otherSettings,     // the same size, one byte past the first read buffer changed
    settingsAndMore,   // the same settings and a file beside them
    settingsAsALink,   // a link where the settings file was, to a file of the same bytes
};

// The runs of a case are made in the order listed, each at its own time by
// the Mac's clock, which may have been set back in between.
struct RecordedRun {
    int minute; // after the first run
    std::string serial;
    Saved saved;
    Ended ended;
    bool beforeTheOrderWasKept = false; // records holding their time alone
};

const std::string settingsBytes = std::string(200'000, 's') + "settings";
const std::string otherSettingsBytes = std::string(200'000, 's') + "settingz";

struct ScanCase {
    const char* name;
    std::vector<RecordedRun> runs;
    std::vector<std::size_t> named; // indexes into `runs`, oldest first
    friend void PrintTo(const ScanCase& scanCase, std::ostream* stream) { *stream << scanCase.name; }
};

class BackupRunRecordsTest : public ::testing::Test {
protected:
    // A run folder as the backup leaves it, with the records its run made.
    BackupManifest makeRun(const RecordedRun& run) const
    {
        const auto time = firstRun + std::chrono::minutes(run.minute);
        // Runs of the same second keep folders of their own, as the backup makes them.
        fs::path folder = root() / iso8601String(time);
        for (int number = 2; fs::exists(folder); ++number)
            folder = root() / (iso8601String(time) + "-" + std::to_string(number));
        const fs::path configuration = folder / "LIVE/QuarnVesk Resources/Configuration";
        switch (run.saved) {
        case Saved::nothing: break;
        case Saved::settings: ::quarn::testing::putFile(configuration / "settings.json", settingsBytes); break;
        case Saved::otherSettings: ::quarn::testing::putFile(configuration / "settings.json", otherSettingsBytes); break;
        case Saved::settingsAndMore:
            ::quarn::testing::putFile(configuration / "settings.json", settingsBytes);
            ::quarn::testing::putFile(configuration / "more.json", "{}");
            break;
        case Saved::settingsAsALink:
            ::quarn::testing::putFile(configuration / "saved-settings.json", settingsBytes);
            fs::create_symlink("saved-settings.json", configuration / "settings.json");
            break;
        }
        BackupManifest manifest{.timestamp = time, .backupPath = folder.string(), .driveSerial = run.serial,
            .items = {{"QuarnVesk Resources/Configuration", "LIVE", true, run.saved == Saved::nothing ? Status::missing : Status::backed_up},
                {"Quarn Tessel Resources/network_shares.sqlite", "LIVE", false, Status::missing}}};
        ::quarn::testing::putFile(folder / "manifest.json", manifest.encode());
        if (run.ended == Ended::beforeTheWrite)
            return manifest;
        records.recordWriteBegun(manifest);
        if (run.ended == Ended::driveUntouched)
            records.withdrawWriteBegun(manifest);
        if (run.ended == Ended::restored)
            records.recordConfigurationsRestored(manifest);
        if (run.beforeTheOrderWasKept)
            for (const std::string_view record : {BackupRunRecords::writeBegunFile, BackupRunRecords::configurationsRestoredFile})
                if (fs::exists(folder / record))
                    ::quarn::testing::putFile(folder / record, "{\n  \"timestamp\": \"" + iso8601String(time) + "\"\n}\n");
        return manifest;
    }

    fs::path root() const { return home.path() / "QUARN_TESSEL_BACKUP"; }

    ::quarn::testing::TemporaryDirectory home;
    BackupRunRecords records{root()};
};

class InterruptedRunScanTest : public BackupRunRecordsTest, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(InterruptedRunScanTest, NamesOnlyRunsStoppedWhileTheirDriveWasWritten)
{
    std::vector<BackupManifest> manifests;
    for (const RecordedRun& run : GetParam().runs)
        manifests.push_back(makeRun(run));

    const InterruptedRunScan scan = records.interruptedRuns();

    std::vector<InterruptedRun> expected;
    for (const std::size_t index : GetParam().named)
        expected.push_back({manifests[index].backupPath, manifests[index].driveSerial, manifests[index].timestamp});
    EXPECT_EQ(scan.runs, expected);
    EXPECT_TRUE(scan.unreadable.empty());
}

INSTANTIATE_TEST_SUITE_P(Runs, InterruptedRunScanTest,
    ::testing::Values(ScanCase{"StoppedDuringTheWrite", {{0, "QV1", Saved::settings, Ended::duringTheWrite}}, {0}},
        ScanCase{"EndedBeforeTheWrite", {{0, "QV1", Saved::settings, Ended::beforeTheWrite}}, {}},
        ScanCase{"EndedWithTheDriveUntouched", {{0, "QV1", Saved::settings, Ended::driveUntouched}}, {}},
        ScanCase{"SavedNothing", {{0, "QV1", Saved::nothing, Ended::duringTheWrite}}, {}},
        ScanCase{"Completed", {{0, "QV1", Saved::settings, Ended::restored}}, {}},
        ScanCase{"ALaterRunThatRestoredTheSameEndsTheNaming",
            {{0, "QV1", Saved::settings, Ended::duringTheWrite}, {5, "QV1", Saved::settings, Ended::restored}}, {}},
        ScanCase{"ALaterRunThatRestoredTheSameLinkEndsTheNaming",
            {{0, "QV1", Saved::settingsAsALink, Ended::duringTheWrite},
                {5, "QV1", Saved::settingsAsALink, Ended::restored}},
            {}},
        ScanCase{"ALaterRunThatSavedNothingDoesNot",
            {{0, "QV1", Saved::settings, Ended::duringTheWrite}, {5, "QV1", Saved::nothing, Ended::restored}}, {0}},
        ScanCase{"ALaterRunThatSavedOtherBytesDoesNot",
            {{0, "QV1", Saved::settings, Ended::duringTheWrite}, {5, "QV1", Saved::otherSettings, Ended::restored}},
            {0}},
        ScanCase{"ALaterRunThatSavedAnotherFileBesideDoesNot",
            {{0, "QV1", Saved::settings, Ended::duringTheWrite}, {5, "QV1", Saved::settingsAndMore, Ended::restored}},
            {0}},
        ScanCase{"ALaterRunThatSavedALinkInsteadDoesNot",
            {{0, "QV1", Saved::settings, Ended::duringTheWrite}, {5, "QV1", Saved::settingsAsALink, Ended::restored}},
            {0}},
        ScanCase{"AnEarlierRunThatRestoredDoesNot",
            {{0, "QV1", Saved::settings, Ended::restored}, {5, "QV1", Saved::settings, Ended::duringTheWrite}}, {1}},
        ScanCase{"AnotherDrivesRunThatRestoredDoesNot",
            {{0, "QV1", Saved::settings, Ended::duringTheWrite}, {5, "QV2", Saved::settings, Ended::restored}}, {0}},
        ScanCase{"ALaterRunThatNeverWroteDoesNot",
            {{0, "QV1", Saved::settings, Ended::duringTheWrite}, {5, "QV1", Saved::settings, Ended::beforeTheWrite}},
            {0}},
        ScanCase{"EachStoppedRunInTheOrderItsWriteBegan",
            {{7, "QV2", Saved::settings, Ended::duringTheWrite}, {0, "QV1", Saved::settings, Ended::duringTheWrite},
                {3, "QV1", Saved::settings, Ended::duringTheWrite}},
            {0, 1, 2}},
        // The clock set back between the runs: the order of the records tells.
        ScanCase{"ARunStoppedAfterTheClockWasSetBackIsNamed",
            {{5, "QV1", Saved::settings, Ended::restored}, {0, "QV1", Saved::settings, Ended::duringTheWrite}}, {1}},
        ScanCase{"ALaterRunThatRestoredTheSameWithTheClockSetBackEndsTheNaming",
            {{5, "QV1", Saved::settings, Ended::duringTheWrite}, {0, "QV1", Saved::settings, Ended::restored}}, {}},
        ScanCase{"ALaterRunThatRestoredTheSameInTheSameSecondEndsTheNaming",
            {{0, "QV1", Saved::settings, Ended::duringTheWrite}, {0, "QV1", Saved::settings, Ended::restored}}, {}},
        // Records made before the order was kept: ordered by their runs' times,
        // and before every record with a place in the order.
        ScanCase{"OldRecordsALaterRunThatRestoredTheSameEndsTheNaming",
            {{0, "QV1", Saved::settings, Ended::duringTheWrite, true}, {5, "QV1", Saved::settings, Ended::restored, true}},
            {}},
        ScanCase{"OldRecordsAnEarlierRunThatRestoredDoesNot",
            {{0, "QV1", Saved::settings, Ended::restored, true}, {5, "QV1", Saved::settings, Ended::duringTheWrite, true}},
            {1}},
        ScanCase{"AnOldStoppedRunIsEarlierThanANewRunThatRestoredTheSame",
            {{0, "QV1", Saved::settings, Ended::restored}, {5, "QV1", Saved::settings, Ended::duringTheWrite, true}}, {}},
        ScanCase{"AnOldRunThatRestoredIsEarlierThanANewStoppedRun",
            {{0, "QV1", Saved::settings, Ended::duringTheWrite}, {5, "QV1", Saved::settings, Ended::restored, true}},
            {0}},
        ScanCase{"OldStoppedRunsByTimeBeforeNewOnes",
            {{5, "QV1", Saved::settings, Ended::duringTheWrite}, {9, "QV2", Saved::settings, Ended::duringTheWrite, true},
                {0, "QV3", Saved::settings, Ended::duringTheWrite, true}},
            {2, 1, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BackupRunRecordsTest, AStoppedRunWhoseManifestCannotBeReadIsNamedAsUnreadable)
{
    const BackupManifest stopped = makeRun({0, "QV1", Saved::settings, Ended::duringTheWrite});
    const BackupManifest old = makeRun({5, "QV1", Saved::settings, Ended::beforeTheWrite});
    for (const BackupManifest& manifest : {stopped, old})
        ::quarn::testing::putFile(fs::path(manifest.backupPath) / "manifest.json", "{\"timestamp\": ");

    const InterruptedRunScan scan = records.interruptedRuns();

    EXPECT_TRUE(scan.runs.empty());
    ASSERT_EQ(scan.unreadable.size(), 1u) << "a folder without records is never looked into";
    EXPECT_EQ(scan.unreadable.front().folder, stopped.backupPath);
    EXPECT_FALSE(scan.unreadable.front().reason.empty());
}

// A manifest lists a run's items in a few KiB. One that is a gigabyte long (a
// sparse file here; one that keeps growing reads the same) is refused once its
// bound is read, so a start neither reads it whole nor holds it in memory.
TEST_F(BackupRunRecordsTest, AStoppedRunWhoseManifestIsFarLargerThanAnyIsNamedAsUnreadable)
{
    const BackupManifest stopped = makeRun({0, "QV1", Saved::settings, Ended::duringTheWrite});
    fs::resize_file(fs::path(stopped.backupPath) / "manifest.json", std::uintmax_t{1} << 30);

    const InterruptedRunScan scan = records.interruptedRuns();

    EXPECT_TRUE(scan.runs.empty());
    ASSERT_EQ(scan.unreadable.size(), 1u);
    EXPECT_EQ(scan.unreadable.front().folder, stopped.backupPath);
    EXPECT_NE(scan.unreadable.front().reason.find(std::strerror(EFBIG)), std::string::npos)
        << scan.unreadable.front().reason;
}

TEST_F(BackupRunRecordsTest, NoBackupFolderNamesNothing)
{
    const InterruptedRunScan scan = records.interruptedRuns();
    EXPECT_TRUE(scan.runs.empty());
    EXPECT_TRUE(scan.unreadable.empty());
}

} // namespace
} // namespace quarn::updater
