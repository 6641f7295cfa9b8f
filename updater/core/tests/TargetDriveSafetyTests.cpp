/*
 * Tests the check that decides whether a disk may be written, and the comparison that decides
 * whether the drive now in place is the one detected earlier. The scripted table feeds canned
 * diskutil replies to the check and compares both its result and its exact log. The sandbox tests
 * then run it against simulated disks, directly and as a step of an orchestrator run. The last two
 * tables need no disks: they compare identities made of a disk name, an optional serial number and
 * a list of volumes, first alone and then together with the volumes a backup read.
 */
#include "updater/core/Services/TargetDriveSafety.h"

#include "updater/core/Errors/UpdateError.h"
#include "updater/core/Orchestrator/UpdateOrchestrator.h"
#include "updater/core/tests/DiskSandbox.h"

#include <gtest/gtest.h>

namespace quarn::updater {
namespace {

using nlohmann::json;
using testing::ScriptedTool;
using testing::xmlPlist;

// What a check ended with: "passed", the error's description, or the runner's exit status.
struct SafetyCheck {
    // Errors are flattened to one string, so a table row can state its result as text: a shortage
    // becomes "insufficient 64000000000 0" (required, then available) and a failed tool becomes
    // "runner 3" (its exit status).
    std::string text;
    // Holds the lines logged up to the end of the check, including those that came before an error
    // was thrown.
    std::vector<std::string> log;
};

// Runs the check once and turns each way it can end into a SafetyCheck. The two error types are
// caught separately because a failed tool reaches the caller as SysCmdError, not wrapped in an
// UpdateError.
SafetyCheck check(const TargetDriveSafety& safety, const std::string& target)
{
    // Declared outside the try block, so the lines collected before a throw are still there to
    // compare.
    SafetyCheck outcome;
    const LogFunction log = [&outcome](std::string message, QLogger::LogLevel level) {
        // Every line must arrive at info level, and that includes the "⚠" line for a partition,
        // which is a caution in its text only.
        EXPECT_EQ(level, QLogger::LogLevel::info);
        outcome.log.push_back(std::move(message));
    };
    try {
        safety.verifyTargetDiskSafety(target, log);
        // Reached only when the check returns normally, since a refusal is thrown and never
        // returned.
        outcome.text = "passed";
    } catch (const UpdateError& error) {
        // A refusal is the text an unknown error carries.
        if (const auto* refusal = std::get_if<UpdateError::Unknown>(&error.payload()))
            outcome.text = refusal->text;
        else if (const auto* space = std::get_if<UpdateError::InsufficientDiskSpace>(&error.payload()))
            outcome.text = "insufficient " + std::to_string(space->required) + " " + std::to_string(space->available);
        else
            outcome.text = error.errorDescription();
    } catch (const SysCmdError& error) {
        outcome.text = "runner " + std::to_string(error.exitCode());
    }
    return outcome;
}

// The baseline that passes; most rows change a single key of it. Its size is printed in units of
// 1024^3 bytes: 500107862016 / 1073741824 = 465.76, shown as "465.8 GB".
const json externalDisk = {{"Internal", false}, {"WholeDisk", true}, {"MediaName", "Samsung T7"},
    {"TotalSize", 500107862016ULL}};

// Takes the dictionary by value, so the shared baseline stays unchanged and each row starts from
// the same keys.
json with(json dictionary, const std::string& key, json value)
{
    // A null value means "remove the key", which is how rows pass nullptr to test a missing key. A
    // key that is present with a null value therefore cannot be made with this helper.
    if (value.is_null())
        dictionary.erase(key);
    else
        dictionary[key] = std::move(value);
    return dictionary;
}

struct ScriptedCase {
    std::string name;
    // The reply to the query for "/", with its exit status next; the target's reply and status
    // follow in the same form.
    std::string bootOutput;
    int bootStatus;
    std::string targetOutput;
    int targetStatus;
    // Compared with SafetyCheck::text, so it has to use the forms that check() builds.
    std::string expected;
    // The complete log in order, not a selection: an extra, missing or moved line fails the row.
    std::vector<std::string> log;
};

// This and the lines below are listed in the order the check logs them. The device line stands
// between "whole" and "sizeMet" and is written out in each row because its name and size vary.
const std::string start = "Verifying target disk safety: /dev/disk4";
const std::string notBoot = "  ✓ Not the boot disk (boot: /dev/disk3)";
const std::string external = "  ✓ External drive confirmed";
const std::string whole = "  ✓ Whole disk target confirmed";
// The 64 GB here is decimal, 64000000000 bytes, while the device line divides by 1024^3. A disk of
// exactly the minimum therefore shows as 59.6 GB and still meets "64 GB".
const std::string sizeMet = "  ✓ Drive size meets minimum requirement (64 GB)";
const std::string passed = "  ✓ Target disk /dev/disk4 passed all safety checks";
// Puts the boot volume on disk3, so that disk4, the target of every row, is not the boot disk
// unless a row supplies another reply.
const std::string bootInfo = xmlPlist({{"ParentWholeDisk", "disk3"}});

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in place
// of a dump of its bytes.
void PrintTo(const ScriptedCase& c, std::ostream* out) { *out << c.name; }

// Uses WithParamInterface because the fixture base is LoggedTest; TestWithParam would bring in a
// second ::testing::Test base.
class TargetDriveSafetyTableTest : public testing::LoggedTest, public ::testing::WithParamInterface<ScriptedCase> {};

TEST_P(TargetDriveSafetyTableTest, RefusesOrPassesWithItsLogLines)
{
    const ScriptedCase& c = GetParam();
    ::quarn::testing::TemporaryDirectory folder;
    ScriptedTool diskutil(folder / "diskutil");
    // Replies are matched to the argument list, so the boot query and the target query can succeed
    // or fail independently of each other.
    diskutil.on({"info", "-plist", "/"}, c.bootOutput, c.bootStatus);
    diskutil.on({"info", "-plist", "/dev/disk4"}, c.targetOutput, c.targetStatus);
    const TargetDriveSafety safety(DiskTools(DiskToolPaths{diskutil.path(), "", "", "/usr/bin/touch", "/bin/sh"}));

    const SafetyCheck outcome = check(safety, "/dev/disk4");
    // The text and the log are both compared because the log also shows where the check stopped: a
    // refusal for an internal drive must come after the boot line and before the external one.
    EXPECT_EQ(outcome.text, c.expected);
    EXPECT_EQ(outcome.log, c.log);
}

// Shared by the rows where "Internal" is true, missing or the text "No". Only a real boolean false
// counts as external, so an incomplete description leads to a refusal.
const std::string internalRefusal
    = "SAFETY ABORT: Target disk /dev/disk4 is an internal drive. Only external USB drives are allowed.";

// The size limit is inclusive: 64000000000 passes and 63999999999 does not, though both print as
// 59.6 GB; a missing or textual size counts as 0. An unreadable boot reply only drops the "Not the
// boot disk" line, whereas a boot query that exits with an error ends the check. The boot disk is
// also found through the APFS physical store: "disk4s2" makes disk4 the boot disk, even with
// parent disk5. "disk41s2" must not, so comparing by the prefix "disk4" alone would wrongly refuse
// the last row.
INSTANTIATE_TEST_SUITE_P(Cases, TargetDriveSafetyTableTest,
    ::testing::Values(
        ScriptedCase{"ExternalWholeDisk", bootInfo, 0, xmlPlist(externalDisk), 0, "passed",
            {start, notBoot, external, whole, "  ✓ Target device: Samsung T7 (465.8 GB)", sizeMet, passed}},
        ScriptedCase{"ExactlyTheMinimum", bootInfo, 0, xmlPlist(with(externalDisk, "TotalSize", 64000000000ULL)), 0,
            "passed", {start, notBoot, external, whole, "  ✓ Target device: Samsung T7 (59.6 GB)", sizeMet, passed}},
        ScriptedCase{"OneByteBelowTheMinimum", bootInfo, 0, xmlPlist(with(externalDisk, "TotalSize", 63999999999ULL)),
            0, "insufficient 64000000000 63999999999",
            {start, notBoot, external, whole, "  ✓ Target device: Samsung T7 (59.6 GB)"}},
        ScriptedCase{"NoTotalSize", bootInfo, 0, xmlPlist(with(externalDisk, "TotalSize", nullptr)), 0,
            "insufficient 64000000000 0", {start, notBoot, external, whole, "  ✓ Target device: Samsung T7 (0.0 GB)"}},
        ScriptedCase{"TotalSizeAsText", bootInfo, 0, xmlPlist(with(externalDisk, "TotalSize", "500107862016")), 0,
            "insufficient 64000000000 0", {start, notBoot, external, whole, "  ✓ Target device: Samsung T7 (0.0 GB)"}},
        ScriptedCase{"PartitionOfAnExternalDisk", bootInfo, 0, xmlPlist(with(externalDisk, "WholeDisk", false)), 0,
            "passed",
            {start, notBoot, external, "  ⚠ Target is a partition, not a whole disk — proceeding with caution",
                "  ✓ Target device: Samsung T7 (465.8 GB)", sizeMet, passed}},
        ScriptedCase{"NoMediaName", bootInfo, 0, xmlPlist(with(externalDisk, "MediaName", nullptr)), 0, "passed",
            {start, notBoot, external, whole, "  ✓ Target device: Unknown (465.8 GB)", sizeMet, passed}},
        ScriptedCase{"InternalDisk", bootInfo, 0, xmlPlist(with(externalDisk, "Internal", true)), 0, internalRefusal,
            {start, notBoot}},
        ScriptedCase{"NoInternalKey", bootInfo, 0, xmlPlist(with(externalDisk, "Internal", nullptr)), 0,
            internalRefusal, {start, notBoot}},
        ScriptedCase{"InternalAsText", bootInfo, 0, xmlPlist(with(externalDisk, "Internal", "No")), 0,
            internalRefusal, {start, notBoot}},
        ScriptedCase{"EmptyDictionary", bootInfo, 0, xmlPlist(json::object()), 0, internalRefusal, {start, notBoot}},
        ScriptedCase{"TargetNotADictionary", bootInfo, 0, xmlPlist(json::array({"disk4"})), 0,
            "SAFETY ABORT: Target disk /dev/disk4 does not exist or is unreadable.", {start, notBoot}},
        ScriptedCase{"TargetNotAPropertyList", bootInfo, 0, "disk4 is fine", 0,
            "SAFETY ABORT: Target disk /dev/disk4 does not exist or is unreadable.", {start, notBoot}},
        ScriptedCase{"TargetQueryFails", bootInfo, 0, "Could not find disk: /dev/disk4", 1, "runner 1",
            {start, notBoot}},
        ScriptedCase{"BootQueryFails", "", 3, xmlPlist(externalDisk), 0, "runner 3", {start}},
        ScriptedCase{"BootWithoutParentWholeDisk", xmlPlist({{"MediaName", "APPLE SSD"}}), 0, xmlPlist(externalDisk),
            0, "passed", {start, external, whole, "  ✓ Target device: Samsung T7 (465.8 GB)", sizeMet, passed}},
        ScriptedCase{"BootUnreadable", "not a plist", 0, xmlPlist(externalDisk), 0, "passed",
            {start, external, whole, "  ✓ Target device: Samsung T7 (465.8 GB)", sizeMet, passed}},
        ScriptedCase{"TargetIsTheBootDisk", xmlPlist({{"ParentWholeDisk", "disk4"}}), 0, xmlPlist(externalDisk), 0,
            "SAFETY ABORT: Target disk /dev/disk4 is the boot disk (/dev/disk4). Refusing to write.", {start}},
        ScriptedCase{"TargetIsTheBootContainersPhysicalStore",
            xmlPlist({{"ParentWholeDisk", "disk5"}, {"APFSPhysicalStore", "disk4s2"}}), 0, xmlPlist(externalDisk), 0,
            "SAFETY ABORT: Target disk /dev/disk4 is the boot disk (/dev/disk4). Refusing to write.", {start}},
        ScriptedCase{"BootStoreOnADiskWithALongerNumber",
            xmlPlist({{"ParentWholeDisk", "disk3"}, {"APFSPhysicalStore", "disk41s2"}}), 0, xmlPlist(externalDisk), 0,
            "passed",
            {start, notBoot, external, whole, "  ✓ Target device: Samsung T7 (465.8 GB)", sizeMet, passed}}),
    [](const auto& info) { return info.param.name; });

class TargetDriveSandboxTest : public testing::DiskSandboxTest {};

// Covers the same outcomes without scripted replies, so the keys the check reads have to match
// what the simulated disk tool prints.
TEST_F(TargetDriveSandboxTest, DisksOfTheSimulatedMac)
{
    using platform::SandboxBuilder::BlankKind;
    using platform::SandboxBuilder::addBlankDisk;
    // The lambda's return value comes back through change(), which gives the test the identifiers
    // assigned to the new disks. They carry no "/dev/" prefix, so it is added wherever a device
    // node is needed.
    const auto [minimal, small, internal, product] = change([](platform::Sandbox& sandbox) {
        return std::tuple{addBlankDisk(sandbox, BlankKind::external, "Portable SSD", "P1", 64000000000ULL),
            addBlankDisk(sandbox, BlankKind::external, "Small SSD", "S1", 63999999999ULL),
            addBlankDisk(sandbox, BlankKind::internal, "Second SSD", std::nullopt, 256000000000ULL),
            platform::SandboxBuilder::addProductDrive(sandbox, "QUARN VESK SSD", "QV1", 128000000000ULL)};
    });
    const TargetDriveSafety safety;
    struct Case {
        std::string target;
        std::string expected;
    };
    // Both disk0 and disk1 are refused as the boot disk, each under its own name, so the boot
    // volume's own whole disk and the physical disk below it are both covered. A disk that does
    // not exist ends in the tool's exit status 1, not in a refusal.
    for (const auto& [target, expected] : std::vector<Case>{
             {"/dev/" + minimal, "passed"},
             {"/dev/" + product, "passed"},
             {"/dev/" + small, "insufficient 64000000000 63999999999"},
             {"/dev/" + internal,
                 "SAFETY ABORT: Target disk /dev/" + internal
                     + " is an internal drive. Only external USB drives are allowed."},
             {"/dev/disk1", "SAFETY ABORT: Target disk /dev/disk1 is the boot disk (/dev/disk1). Refusing to write."},
             {"/dev/disk0", "SAFETY ABORT: Target disk /dev/disk0 is the boot disk (/dev/disk0). Refusing to write."},
             {"/dev/disk99", "runner 1"},
         })
        EXPECT_EQ(check(safety, target).text, expected) << target;

    // Index 4 is the device line: the start line, the boot line, the external line and the
    // whole-disk line come before it. at() throws if the log is shorter, so a missing line fails
    // the test instead of reading past the end.
    const SafetyCheck minimalOutcome = check(safety, "/dev/" + minimal);
    EXPECT_EQ(minimalOutcome.log.at(4), "  ✓ Target device: Portable SSD (59.6 GB)");
}

// A Mac started from the product drive itself: its root volume's parent is the
// drive's APFS container, and the physical disk under it must not be erased.
TEST_F(TargetDriveSandboxTest, AMacStartedFromTheProductDriveRefusesToEraseIt)
{
    const std::string product = addBootingProductDrive("QUARN VESK SSD", "QV1", 128000000000ULL);
    const SafetyCheck outcome = check(TargetDriveSafety(), "/dev/" + product);
    EXPECT_EQ(outcome.text,
        "SAFETY ABORT: Target disk /dev/" + product + " is the boot disk (/dev/" + product + "). Refusing to write.");
    // Only the start line is logged, which shows that the refusal came before any check of the
    // target's own properties.
    EXPECT_EQ(outcome.log, std::vector<std::string>{"Verifying target disk safety: /dev/" + product});
}

// The step body checks the run drive's physical disk off the main thread; its
// lines reach the log store in order, before the runner's own end lines.
class ValidateDriveStepTest : public testing::DiskSandboxTest {
protected:
    // Runs a whole update in which only drive validation does real work, then keeps its error for
    // the test. It returns void because ASSERT_TRUE needs that, which is why the result goes into
    // a member.
    void run(const std::string& physicalDisk)
    {
        auto succeed = [](StepContext&) {};
        const TargetDriveSafety safety;
        // Bodies are given by position: validation is the second of eight and the others succeed
        // at once, so an error after the run can be put down to validation. The lambda holds a
        // reference to "safety", which is declared before the orchestrator and so outlives it.
        UpdateOrchestrator::StepBodies bodies{succeed,
            [&safety](StepContext& context) { runValidateDriveStep(context, safety); }, succeed, succeed, succeed,
            succeed, succeed, succeed};
        UpdateOrchestrator orchestrator(UpdaterEnvironment{}, bodies, logStore);
        DriveInfo drive;
        // Both nodes get the same value, so these tests do not tell apart which of the two the
        // step reads.
        drive.diskNode = drive.physicalDiskNode = physicalDisk;
        drive.serialNumber = "QV1";
        orchestrator.setDetectedDrive(drive);
        orchestrator.startUpdate(UpdateMode::offline, folder / "image.dmg");
        // The run finishes asynchronously and needs events to be processed. Reading the error
        // before isRunning() turns false could miss a failure.
        ASSERT_TRUE(testing::processEventsUntil(orchestrator, [&] { return !orchestrator.isRunning(); }));
        error = orchestrator.error();
    }

    // Empty after a run without error. It also stays empty if the wait in run() fails, but that
    // failure is already recorded by then.
    std::optional<UpdateError> error;
};

TEST_F(ValidateDriveStepTest, PassesAnExternalDrive)
{
    const std::string disk = change([](platform::Sandbox& sandbox) {
        return platform::SandboxBuilder::addBlankDisk(sandbox, platform::SandboxBuilder::BlankKind::external, "Portable SSD", "P1",
            128000000000ULL);
    });
    run("/dev/" + disk);
    const auto lines = messages();
    const auto passedAt = std::find(lines.begin(), lines.end(), "  ✓ Target disk /dev/" + disk + " passed all safety checks");
    // Must hold before the iterator is advanced or dereferenced; the next assertion protects the
    // line after it in the same way.
    ASSERT_NE(passedAt, lines.end());
    ASSERT_NE(passedAt + 1, lines.end());
    EXPECT_EQ(*(passedAt + 1), "✓ Drive validation passed — safe to proceed");
    const auto startAt = std::find(lines.begin(), lines.end(), "Verifying target disk safety: /dev/" + disk);
    // Six steps lie between the first and the last line of a passing check: boot, external, whole
    // disk, device, size, passed. If the start line were missing, startAt would be the end and the
    // difference negative, so this also proves its presence.
    EXPECT_EQ(passedAt - startAt, 6);
}

TEST_F(ValidateDriveStepTest, FailsTheRunOnTheBootDisk)
{
    run("/dev/disk0");
    ASSERT_TRUE(error);
    // errorDescription() puts "Unexpected error: " before the refusal, whereas check() reads the
    // bare text from the payload. That is why the expected string differs from the ones above.
    EXPECT_EQ(error->errorDescription(),
        "Unexpected error: SAFETY ABORT: Target disk /dev/disk0 is the boot disk (/dev/disk0). Refusing to write.");
    const auto lines = messages();
    // The error alone would not show that the step stopped in time, so the success line must be
    // absent too.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "✓ Drive validation passed — safe to proceed"), 0);
}

// What is at the drive's physical disk right before the erase, against the
// drive detected at the start: another drive that took its device names is
// never taken for it, whether or not either has a USB serial number.
struct SameDriveCase {
    const char* name;
    DriveIdentity detected;
    DriveIdentity now;
    bool same;
};

void PrintTo(const SameDriveCase& c, std::ostream* out) { *out << c.name; }

class SameDriveTest : public ::testing::TestWithParam<SameDriveCase> {};

// The comparison has a direction: the detected drive is asked about the present one. Swapping them
// would change results, because volumes may be added since detection but may not be missing.
TEST_P(SameDriveTest, TellsTheDriveDetectedFromAnotherInItsPlace)
{
    EXPECT_EQ(GetParam().detected.isSameDriveAs(GetParam().now), GetParam().same);
}

// The fields are the disk name, the USB serial number if there is one, and the volumes. The three
// identities share disk4, so the rows differ by serial number and volumes unless they name another
// disk.
const DriveIdentity withSerial{"disk4", "QV1", {"A-LIVE", "A-SONOMA"}};
const DriveIdentity withoutSerial{"disk4", std::nullopt, {"A-LIVE", "A-SONOMA"}};
const DriveIdentity blank{"disk4", std::nullopt, {}};

// The disk name must match in every case. With a serial number, that number decides and new
// volumes are accepted; without one, each detected volume must still be there, in any order, and
// {"A-SONOMA", "A-LIVE", "A-VM"} passes because the extra one does no harm. A serial number that
// appears or disappears means another drive. A blank drive needs a rule of its own: an empty list
// is contained in every list, yet a blank drive that now shows "B-LIVE" must be refused.
INSTANTIATE_TEST_SUITE_P(Drives, SameDriveTest,
    ::testing::Values(SameDriveCase{"SameSerialNewVolumes", withSerial, {"disk4", "QV1", {"X"}}, true},
        SameDriveCase{"OtherSerial", withSerial, {"disk4", "QV2", {"A-LIVE", "A-SONOMA"}}, false},
        SameDriveCase{"SerialGone", withSerial, {"disk4", std::nullopt, {"A-LIVE", "A-SONOMA"}}, false},
        SameDriveCase{"OtherDisk", withSerial, {"disk6", "QV1", {}}, false},
        SameDriveCase{"NoSerialSameVolumesAndMore", withoutSerial, {"disk4", std::nullopt, {"A-SONOMA", "A-LIVE", "A-VM"}}, true},
        SameDriveCase{"NoSerialOtherVolumes", withoutSerial, {"disk4", std::nullopt, {"B-LIVE", "B-SONOMA"}}, false},
        SameDriveCase{"NoSerialAVolumeGone", withoutSerial, {"disk4", std::nullopt, {"A-LIVE"}}, false},
        SameDriveCase{"NoSerialNowOneWithASerial", withoutSerial, {"disk4", "QV1", {"A-LIVE", "A-SONOMA"}}, false},
        SameDriveCase{"BlankStillBlank", blank, {"disk4", std::nullopt, {}}, true},
        SameDriveCase{"BlankNowWithVolumes", blank, {"disk4", std::nullopt, {"B-LIVE"}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Right before the erase, a drive backed up is told by the volumes the backup
// read from and by its serial number where it has one: a change to its other
// volumes leaves it the drive, a drive without those volumes is another
// whatever its serial number.
struct BackedUpDriveCase {
    const char* name;
    DriveIdentity detected;
    // The volumes the backup copied from, which may be fewer than those detected or none at all.
    std::vector<std::string> volumesRead;
    DriveIdentity now;
    bool same;
};

void PrintTo(const BackedUpDriveCase& c, std::ostream* out) { *out << c.name; }

class BackedUpDriveTest : public ::testing::TestWithParam<BackedUpDriveCase> {};

TEST_P(BackedUpDriveTest, IsToldByTheVolumesItsBackupReadAndItsSerialNumber)
{
    EXPECT_EQ(GetParam().detected.isSameDriveAs(GetParam().now, GetParam().volumesRead), GetParam().same);
}

// "A-CASES" is the additional volume: it was detected but is not in liveAndSonoma, so most rows
// let it vanish or change without affecting the answer.
const DriveIdentity withSerialAndOwnVolume{"disk4", "QV1", {"A-LIVE", "A-SONOMA", "A-CASES"}};
const DriveIdentity withoutSerialAndOwnVolume{"disk4", std::nullopt, {"A-LIVE", "A-SONOMA", "A-CASES"}};
const std::vector<std::string> liveAndSonoma{"A-LIVE", "A-SONOMA"};

// Three conditions must hold together: the same disk, the same serial number or none on both
// sides, and every volume read still present. So losing A-CASES is accepted while losing A-SONOMA
// is not, and a matching "QV1" does not make up for lost volumes, unlike in the table above. If
// A-CASES itself was read, its loss counts as well. With an empty list the plain comparison
// applies again, so "QV1" alone is enough in the first of the last two rows.
INSTANTIATE_TEST_SUITE_P(Drives, BackedUpDriveTest,
    ::testing::Values(
        BackedUpDriveCase{"NoSerialOwnVolumeGone", withoutSerialAndOwnVolume, liveAndSonoma,
            {"disk4", std::nullopt, {"A-SONOMA", "A-LIVE"}}, true},
        BackedUpDriveCase{"NoSerialOwnVolumeErasedAnew", withoutSerialAndOwnVolume, liveAndSonoma,
            {"disk4", std::nullopt, {"A-LIVE", "A-SONOMA", "B-CASES"}}, true},
        BackedUpDriveCase{"NoSerialAVolumeReadGone", withoutSerialAndOwnVolume, liveAndSonoma,
            {"disk4", std::nullopt, {"A-LIVE", "A-CASES"}}, false},
        BackedUpDriveCase{"NoSerialOtherVolumes", withoutSerialAndOwnVolume, liveAndSonoma,
            {"disk4", std::nullopt, {"B-LIVE", "B-SONOMA", "A-CASES"}}, false},
        BackedUpDriveCase{"NoSerialNowOneWithASerial", withoutSerialAndOwnVolume, liveAndSonoma,
            {"disk4", "QV1", {"A-LIVE", "A-SONOMA", "A-CASES"}}, false},
        BackedUpDriveCase{"SameSerialOwnVolumeGone", withSerialAndOwnVolume, liveAndSonoma,
            {"disk4", "QV1", {"A-LIVE", "A-SONOMA"}}, true},
        BackedUpDriveCase{"SameSerialOtherVolumes", withSerialAndOwnVolume, liveAndSonoma,
            {"disk4", "QV1", {"B-LIVE", "B-SONOMA", "B-CASES"}}, false},
        BackedUpDriveCase{"SameSerialAVolumeReadGone", withSerialAndOwnVolume, liveAndSonoma,
            {"disk4", "QV1", {"A-SONOMA", "A-CASES"}}, false},
        BackedUpDriveCase{"OtherSerialSameVolumes", withSerialAndOwnVolume, liveAndSonoma,
            {"disk4", "QV2", {"A-LIVE", "A-SONOMA", "A-CASES"}}, false},
        BackedUpDriveCase{"SerialGone", withSerialAndOwnVolume, liveAndSonoma,
            {"disk4", std::nullopt, {"A-LIVE", "A-SONOMA", "A-CASES"}}, false},
        BackedUpDriveCase{"OtherDisk", withSerialAndOwnVolume, liveAndSonoma,
            {"disk6", "QV1", {"A-LIVE", "A-SONOMA", "A-CASES"}}, false},
        BackedUpDriveCase{"AVolumeReachedThroughALinkGone", withoutSerialAndOwnVolume, {"A-LIVE", "A-SONOMA", "A-CASES"},
            {"disk4", std::nullopt, {"A-LIVE", "A-SONOMA"}}, false},
        // Nothing read: told as detected.
        BackedUpDriveCase{"NothingReadSerialOnly", withSerialAndOwnVolume, {}, {"disk4", "QV1", {"B-LIVE"}}, true},
        BackedUpDriveCase{"NothingReadNoSerialAVolumeGone", withoutSerialAndOwnVolume, {},
            {"disk4", std::nullopt, {"A-LIVE", "A-SONOMA"}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quarn::updater
