/*
 * Runs the directory service against real folders in a temporary directory and compares both the
 * returned path records and what exists on disk. The fixture supplies a fixed clock, so
 * time-stamped case names can be predicted and name clashes forced. The tests follow a case folder
 * from its creation through its conversion to relative texts and back, then cover the search for a
 * decrypted backup, the resource folders and the size count.
 */
#include "core/Services/VeskDirectoryService.h"
#include "core/Extensions/DateExtensions.h"
#include "core/tests/CapturedLog.h"
#include "testing/FileContent.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>


namespace quarn {
namespace {

namespace fs = std::filesystem;
using namespace quarn::testing;

class VeskDirectoryServiceTest : public ::testing::Test {
protected:
    // Uses the current time zone because the expected folder names carry local time.
    std::string stamp() const { return formatted(now, DateFormat::fileTimestamp, TimeZone::current()); }

    // Declared before service, whose initializer needs this folder: members are built in order of
    // declaration.
    TemporaryDirectory folder;
    Date now = Date(std::chrono::seconds(1714572202));
    // The lambda holds the fixture and reads now when it is called, so the service and stamp()
    // work from the same moment.
    VeskDirectoryService service{FileManagerService(), folder / "Applications", [this] { return now; }};
};

TEST_F(VeskDirectoryServiceTest, ADeviceBackupCaseGetsItsWholeLayout)
{
    const IOSBackupPath paths = service.cdIOSBackup(folder / "Cases");
    const fs::path main = folder / "Cases" / ("QUARN_VESK_iOS_Backup_" + stamp());
    EXPECT_EQ(paths, (IOSBackupPath{main, main / "Artifacts Data" / "CSVs", main / "Artifacts Data" / "Sqlites",
                                    main / ".temp", main / ".temp" / "Decrypted Backup",
                                    main / ".temp" / "iLeapp Output", main / "Global Timeline"}));
    // The main folder needs no check of its own, since the folders inside it could not exist
    // without it.
    for (const fs::path& made : {paths.csv, paths.sqlite, paths.tempURL, paths.decryptedBackup, paths.ileappOutput,
                                 paths.globalTimeline})
        EXPECT_TRUE(fs::is_directory(made)) << made;
}

TEST_F(VeskDirectoryServiceTest, TwoCasesInOneSecondAreTwoFolders)
{
    // The clock does not advance, so each call asks for the same name. The first keeps it plain
    // and the next ones take _2 and _3.
    const MacOutputFolderPaths first = service.cdMacOutputFolder(folder / "Cases");
    const MacOutputFolderPaths second = service.cdMacOutputFolder(folder / "Cases");
    EXPECT_EQ(first.mainFolder.filename(), "QUARN_VESK_CASE_" + stamp());
    EXPECT_EQ(second.mainFolder.filename(), "QUARN_VESK_CASE_" + stamp() + "_2");
    EXPECT_TRUE(fs::is_directory(second.hostSweepOutput));
    EXPECT_EQ(service.cdMacOutputFolder(folder / "Cases").mainFolder.filename(), "QUARN_VESK_CASE_" + stamp() + "_3");
}

TEST_F(VeskDirectoryServiceTest, CaseFolderFailuresAreTheFileSystemsErrors)
{
    // A plain file stands where the parent folder should be, so no case folder can be made under
    // it.
    putFile(folder / "plain", "a file");
    EXPECT_THROW(service.cdMacOutputFolder(folder / "plain"), fs::filesystem_error);
}

TEST_F(VeskDirectoryServiceTest, RecordsConvertToRelativeTextsAndBack)
{
    const MacOutputFolderPaths mac = service.cdMacOutputFolder(folder / "Cases");
    // Texts are relative to the case folder, which is itself written as a single slash. Members
    // that a Mac case does not have stay empty.
    const CaseSnapshot::Paths text = mac.toDTO();
    EXPECT_EQ(text, (CaseSnapshot::Paths{"/", "/Artifacts Data/CSVs", "/Artifacts Data/Sqlites", "/.temp",
                                         "/Global Timeline", std::nullopt, std::nullopt, "/.temp/HostSweep Output"}));
    // The leading slash has to come off before joining: std::filesystem treats a right-hand path
    // that starts with a slash as absolute and would discard /Moved/Case.
    const MacOutputFolderPaths moved = toMacOutputFolderPaths(text, "/Moved/Case");
    EXPECT_EQ(moved.csv, fs::path("/Moved/Case/Artifacts Data/CSVs"));
    EXPECT_EQ(moved.hostSweepOutput, fs::path("/Moved/Case/.temp/HostSweep Output"));
    EXPECT_EQ(toMacOutputFolderPaths(text, mac.mainFolder), mac);

    const IOSBackupPath device = service.cdIOSBackup(folder / "Cases");
    const CaseSnapshot::Paths deviceText = device.toDTO();
    EXPECT_EQ(deviceText.decryptedBackup, "/.temp/Decrypted Backup");
    EXPECT_EQ(deviceText.hostSweepOutput, std::nullopt);
    EXPECT_EQ(toIOSBackupPaths(deviceText, device.mainFolder), device);

    CaseSnapshot::Paths withoutIleapp = deviceText;
    // With no stored text for this member, the path falls back to the case folder itself.
    withoutIleapp.ileappOutput.reset();
    EXPECT_EQ(toIOSBackupPaths(withoutIleapp, "/Moved/Case").ileappOutput, fs::path("/Moved/Case"));
}

TEST_F(VeskDirectoryServiceTest, TheDecryptedBackupIsTheFirstFolderTwoLevelsDown)
{
    // A folder holding just files has no first level to enter, which gives an empty result and a
    // log line.
    putFile(folder / "only-files" / "a.txt", "x");
    EXPECT_EQ(service.decryptedIOSbackupURL(folder / "only-files"), std::nullopt);
    EXPECT_NE(capturedLog().find("Parent Directory for Decrypted-Backup not Found"), std::string::npos);

    fs::create_directories(folder / "backup" / "device" / "decrypted");
    // There is one folder at each level here, so the test does not settle which is chosen among
    // several.
    EXPECT_EQ(service.decryptedIOSbackupURL(folder / "backup"), folder / "backup" / "device" / "decrypted");
    fs::create_directories(folder / "empty" / "device");
    EXPECT_EQ(service.decryptedIOSbackupURL(folder / "empty"), std::nullopt);
    // A missing starting folder throws, unlike an existing one in which nothing is found.
    EXPECT_THROW(service.decryptedIOSbackupURL(folder / "missing"), fs::filesystem_error);
}

TEST_F(VeskDirectoryServiceTest, ResourceFoldersLieBesideTheApplication)
{
    const fs::path applications = folder / "Applications";
    const VeskResourceURL vesk = service.getVeskResourcesDirectory();
    EXPECT_EQ(vesk.mainFolder, applications / "QuarnVesk Resources");
    EXPECT_EQ(vesk.macTemplates, applications / "QuarnVesk Resources" / ".Support" / "macSupport" / "Templates");
    EXPECT_TRUE(fs::is_directory(vesk.iOSTemplates));
    EXPECT_TRUE(fs::is_directory(vesk.configuration));

    // Given the Vesk record, the Tessel folder goes inside the Vesk main folder; with std::nullopt
    // it goes directly under the applications folder.
    EXPECT_EQ(service.getTesselResourcesDirectory(vesk).macSupport,
              vesk.mainFolder / "Quarn Tessel Resources" / ".Support" / "macSupport");
    EXPECT_EQ(service.getTesselResourcesDirectory(std::nullopt).mainFolder, applications / "Quarn Tessel Resources");
    const MorvResourceURL morv = service.getMorvResourcesDirectory();
    EXPECT_EQ(morv.support, applications / "Quarn Morv Resources" / ".Support");
    EXPECT_TRUE(fs::is_directory(morv.macSupport));

    // An application folder that is a file: the record comes back all the same, with one error line.
    putFile(folder / "blocked", "a file");
    // No clock is passed, as the resource folder names carry no time stamp.
    const VeskDirectoryService blocked(FileManagerService(), folder / "blocked");
    EXPECT_EQ(blocked.getMorvResourcesDirectory().mainFolder, folder / "blocked" / "Quarn Morv Resources");
    EXPECT_NE(capturedLog().find("Unable to Create Morv Resources Directory"), std::string::npos);
}

TEST_F(VeskDirectoryServiceTest, DirectorySizeSkipsNamedItemsAtAnyDepth)
{
    putFile(folder / "tree" / "a.bin", std::string(100, 'a'));
    putFile(folder / "tree" / ".hidden", std::string(10, 'h'));
    putFile(folder / "tree" / "sub" / "b.bin", std::string(1000, 'b'));
    putFile(folder / "tree" / ".temp" / "big.bin", std::string(5000, 't'));
    putFile(folder / "tree" / "sub" / ".temp" / "deep.bin", std::string(7000, 't'));
    putFile(folder / "tree" / "sub" / "skip.me", std::string(3, 's'));
    // The full sum is 100 + 10 + 1000 + 5000 + 7000 + 3 = 13113, hidden files included. Skipping
    // both .temp folders with their contents and skip.me leaves 100 + 10 + 1000 = 1110.
    EXPECT_EQ(service.directorySize((folder / "tree").string(), {}).get(), 13113);
    EXPECT_EQ(service.directorySize((folder / "tree").string(), {".temp", "skip.me"}).get(), 1110);
    // A missing folder counts as 0 and does not throw when the result is fetched.
    EXPECT_EQ(service.directorySize((folder / "missing").string(), {}).get(), 0);
}

} // namespace
} // namespace quarn
