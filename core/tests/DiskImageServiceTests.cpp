/*
 * Exports a small case folder into compressed and sparse disk images on a simulated Mac, then
 * reads the images back and compares their contents. The fixture supplies the case, an export
 * folder, a fake sudo and the tool paths that the services run. Failure tests plant a fault in the
 * simulated root before the export starts, then check that the case, the mounted volumes and the
 * export folder are as they should be. Exports run asynchronously, so their result or error
 * arrives with get(). The last tests cover sizing, attach output, raw values and the mock service.
 */
#include "core/Services/AuthenticationService.h"
#include "core/Services/DMGImageService.h"
#include "core/Services/SparseImageService.h"
#include "core/Services/_Mocks/MockDiskImageService.h"
#include "core/tests/FakeSudo.h"
#include "core/tests/SimulatedMacRoot.h"
#include "platform/sandbox/DiskImage.h"
#include "platform/sandbox/Sandbox.h"
#include "core/tests/TestFiles.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;

namespace quarn {
namespace {

using quarn::testing::readFile;
using quarn::testing::TemporaryDirectory;
using quarn::testing::writeFile;

// Every file below the folder with its content, and every folder.
std::map<std::string, std::string> snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> items;
    // A missing folder gives the same empty map as an empty one, so callers can compare against {}
    // without creating the folder first.
    if (!fs::exists(folder))
        return items;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const auto relative = entry.path().lexically_relative(folder).string();
        // A link to a folder is also recorded as "<folder>", but the iterator does not descend
        // into it, so a link that points upwards cannot make the walk endless.
        items[relative] = entry.is_directory() ? "<folder>" : readFile(entry.path());
    }
    return items;
}

// The files of a disk image of the simulated Mac, with their contents.
std::map<std::string, std::string> imageContents(const fs::path& image, const fs::path& scratch)
{
    // The index lists the files to extract from the same image. The scratch folder has to be empty
    // beforehand, because everything found in it counts as image content.
    const auto index = platform::DiskImage::readIndex(image);
    platform::FileArchive::extract(image, index.files, scratch);
    return snapshot(scratch);
}

// A simulated Mac (QUARN_SIM_ROOT names it while the test runs) whose
// examiner has a case folder to export.
class DiskImageExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeFile(caseFolder / "report.txt", "report");
        writeFile(caseFolder / ".case-settings", "hidden");
        writeFile(caseFolder / "Artifacts/history.db", "rows");
        fs::create_directories(exports);
        tools.volumesFolder = root / "Volumes";
        tools.system.sudo = sudo.path();
    }

    // The flag is static and would otherwise stay set for the tests that run afterwards.
    void TearDown() override { AuthenticationService::isBootEnv = false; }

    std::vector<fs::path> caseSources() const
    {
        return {caseFolder / "report.txt", caseFolder / ".case-settings", caseFolder / "Artifacts"};
    }

    // The one export folder made in `exports`.
    fs::path exportFolder() const
    {
        // The iterator pair collects the direct children only, files as well as folders.
        std::vector<fs::path> folders(fs::directory_iterator(exports), fs::directory_iterator{});
        // The check does not end the function, so the empty case still needs its own return value
        // instead of a call to front().
        EXPECT_EQ(folders.size(), 1u);
        return folders.empty() ? fs::path() : folders.front();
    }

    // The export failed and left nothing but, at most, its empty export folder.
    void expectNothingLeftBehind(const std::map<std::string, std::string>& caseBefore,
                                 const std::map<std::string, std::string>& volumesBefore) const
    {
        for (const auto& item : snapshot(exports))
            EXPECT_EQ(item.second, "<folder>") << item.first << " was left behind";
        EXPECT_LE(snapshot(exports).size(), 1u);
        EXPECT_EQ(snapshot(caseFolder), caseBefore);
        EXPECT_EQ(snapshot(root / "Volumes"), volumesBefore);
        // A new Sandbox is made here to read the state as the tools left it, not as an earlier
        // object remembers it.
        EXPECT_TRUE(platform::Sandbox(root.path()).description().attachedImages.empty());
    }

    void failNextCall(const std::string& verb)
    {
        // The fault is added to the description and then saved, so that hdiutil meets it when the
        // export runs it with this verb. It therefore has to be planted before executeImaging.
        platform::Sandbox sandbox(root.path());
        sandbox.description().faults.calls.push_back({"hdiutil", {verb}, "fail", 1, 1});
        sandbox.save();
    }

    // The root must be declared before the two paths below, since members are initialised in order
    // of declaration and both paths are built from it.
    quarn::testing::SimulatedMacRoot root;
    TemporaryDirectory scratch;
    fs::path caseFolder = root / "Users/examiner/Cases/Case 1";
    fs::path exports = root / "Users/examiner/Exports";
    quarn::testing::FakeSudo sudo;
    DiskImageToolPaths tools;
};

// Besides the plain file, it lists the hidden file and the nested one, so an export that skipped
// either would differ.
const std::map<std::string, std::string> expectedCase{
    {".case-settings", "hidden"}, {"Artifacts", "<folder>"}, {"Artifacts/history.db", "rows"}, {"report.txt", "report"}};

TEST_F(DiskImageExportTest, ACompressedImageHoldsTheWholeCaseAndNothingElseStays)
{
    // A name the shell would read as a command, in the boot environment too.
    AuthenticationService::isBootEnv = true;
    // The apostrophe would end a single-quoted shell word and $(...) would run a command, so the
    // name tests both forms of quoting.
    const std::string name = "Drive's $(touch pwned) Image";
    DMGImageService service(FileManagerService(), tools);
    const auto result = service.executeImaging(caseSources(), name, exports, caseFolder, "unused").get();

    EXPECT_EQ(result.outputDir, exportFolder());
    // Only the prefix is compared: rfind with position 0 can match nowhere but at the start, and
    // the rest of the name is left open.
    EXPECT_EQ(result.outputDir.filename().string().rfind("QUARN_VESK_Export_Case_", 0), 0u);
    EXPECT_EQ(result.imageURL, result.outputDir / (name + ".dmg"));
    EXPECT_EQ(snapshot(result.outputDir).size(), 1u) << "the staging folder stays behind";
    const auto index = platform::DiskImage::readIndex(result.imageURL);
    EXPECT_EQ(index.volumeName, name);
    EXPECT_EQ(index.format, "UDZO");
    EXPECT_EQ(imageContents(result.imageURL, scratch.path()), expectedCase);
    // A shell that expanded the name would have run touch and left this file in the working
    // directory.
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
    // The compressed export gets a password and runs in the boot environment, yet it must not call
    // sudo.
    EXPECT_FALSE(sudo.ran());
}

TEST_F(DiskImageExportTest, ASparseImageHoldsTheWholeCaseAndThePasswordGoesOnlyToSudosInput)
{
    SparseImageService service(FileManagerService(), tools);
    const auto result = service.executeImaging(caseSources(), "Case Export", exports, caseFolder, "s3cret $(id)").get();

    EXPECT_EQ(result.imageURL, result.outputDir / "Case Export.sparseimage");
    EXPECT_EQ(snapshot(result.outputDir).size(), 1u);
    EXPECT_EQ(platform::DiskImage::readIndex(result.imageURL).format, "SPARSE");
    EXPECT_EQ(imageContents(result.imageURL, scratch.path()), expectedCase);
    // Detached again, leaving the volumes folder as it was.
    EXPECT_TRUE(platform::Sandbox(root.path()).description().attachedImages.empty());
    EXPECT_TRUE(snapshot(root / "Volumes").empty());

    // The password arrives with $(id) unexpanded, so no shell has interpreted it on its way to
    // sudo's input.
    EXPECT_EQ(sudo.password(), "s3cret $(id)");
    const std::string arguments = sudo.arguments();
    EXPECT_EQ(arguments.find("s3cret"), std::string::npos);
    // The fake records one argument per line. With -S sudo reads the password from standard input,
    // which keeps it out of the argument list. Only the start is compared, as the mount point that
    // follows is not fixed.
    EXPECT_EQ(arguments.rfind("-S\n/bin/bash\n-c\n'" + tools.hdiutil.string() + "' detach '", 0), 0u) << arguments;
}

TEST_F(DiskImageExportTest, AVolumeOfTheSameNameThatIsAlreadyMountedIsLeftAlone)
{
    // The folder takes the mount point the image would get by its name, so the service has to work
    // with the volume actually attached and not with a path built from the name.
    writeFile(root / "Volumes/Case Export/evidence.txt", "someone else's");
    const auto volumesBefore = snapshot(root / "Volumes");

    SparseImageService service(FileManagerService(), tools);
    const auto result = service.executeImaging(caseSources(), "Case Export", exports, caseFolder, std::nullopt).get();
    EXPECT_EQ(imageContents(result.imageURL, scratch.path()), expectedCase);
    EXPECT_EQ(snapshot(root / "Volumes"), volumesBefore);
}

TEST_F(DiskImageExportTest, AFailedStepAfterTheAttachDetachesOnlyTheImagesOwnVolume)
{
    writeFile(root / "Volumes/Case Export/evidence.txt", "someone else's");
    const auto volumesBefore = snapshot(root / "Volumes");
    const auto caseBefore = snapshot(caseFolder);
    // The detach comes after the attach and the copy, so the failure strikes while the image is
    // still mounted. The final check wants no attached image, so the failure path must deal with
    // the volume too, without touching the one of the same name.
    failNextCall("detach");

    SparseImageService service(FileManagerService(), tools);
    try {
        service.executeImaging(caseSources(), "Case Export", exports, caseFolder, std::nullopt).get();
        FAIL() << "expected the detach to fail";
    } catch (const FileServiceError& error) {
        EXPECT_EQ(error.domain(), "SparseImageService");
        EXPECT_EQ(error.code(), 1);
        EXPECT_STREQ(error.what(), "SparseImageService --> Process failed with code 1");
    }
    expectNothingLeftBehind(caseBefore, volumesBefore);
}

TEST_F(DiskImageExportTest, AFailedToolLeavesNoStagingFolderAndNoImage)
{
    const auto caseBefore = snapshot(caseFolder);
    failNextCall("create");
    DMGImageService dmg(FileManagerService(), tools);
    try {
        dmg.executeImaging(caseSources(), "Case", exports, caseFolder, std::nullopt).get();
        FAIL() << "expected the create to fail";
    } catch (const FileServiceError& error) {
        EXPECT_EQ(error.domain(), "DMG Service");
        EXPECT_STREQ(error.what(), "DMG Service --> Process exited with code 1");
    }
    expectNothingLeftBehind(caseBefore, {});

    // The first failure may leave one empty export folder and expectNothingLeftBehind allows just
    // one in total, so the second half starts with a fresh folder.
    fs::remove_all(exports);
    fs::create_directories(exports);
    failNextCall("attach");
    SparseImageService sparse(FileManagerService(), tools);
    // This time a password is given, so the clean-up is also checked on the path that has one.
    EXPECT_THROW(sparse.executeImaging(caseSources(), "Case", exports, caseFolder, "pw").get(), FileServiceError);
    expectNothingLeftBehind(caseBefore, {});
}

TEST_F(DiskImageExportTest, ASourceOutsideTheRootIsRefusedBeforeAnythingIsMade)
{
    writeFile(root / "Users/examiner/private.txt", "not part of the case");
    // The link lies inside the case but leads out of it. It is made before the snapshot, so that
    // it counts as part of the unchanged case.
    fs::create_symlink(root / "Users/examiner", caseFolder / "escape");
    const auto caseBefore = snapshot(caseFolder);
    // The first list mixes a valid source with a foreign one, and the whole export is refused. The
    // next two begin with the case folder's path but leave it through ".." or the link, so
    // comparing the text of the paths would not be enough. The last is the root itself, which does
    // not lie below itself.
    const std::vector<std::vector<fs::path>> refused{
        {caseFolder / "report.txt", root / "Users/examiner/private.txt"},
        {caseFolder / "../private.txt"},
        {caseFolder / "escape/private.txt"},
        {caseFolder},
    };
    DMGImageService service(FileManagerService(), tools);
    for (const auto& sources : refused) {
        try {
            service.executeImaging(sources, "Case", exports, caseFolder, std::nullopt).get();
            FAIL() << sources.back() << " was staged";
        } catch (const FileServiceError& error) {
            EXPECT_NE(std::string(error.what()).find("does not lie below"), std::string::npos);
        }
        // Stricter than after a failed tool: not even an empty export folder may exist, so the
        // sources are checked before it is made.
        EXPECT_TRUE(snapshot(exports).empty());
    }
    EXPECT_EQ(snapshot(caseFolder), caseBefore);
    // The image name becomes part of a path, so a name with ".." would place the image outside its
    // export folder.
    EXPECT_THROW(service.executeImaging(caseSources(), "../Case", exports, caseFolder, std::nullopt).get(),
                 FileServiceError);
    EXPECT_TRUE(snapshot(exports).empty());
}

TEST_F(DiskImageExportTest, ACancelStopsTheWholePipelineBeforeTheCleanUp)
{
    // A disk-image tool that starts a helper of its own and then waits.
    TemporaryDirectory slow;
    const fs::path started = slow / "started";
    // Opening a FIFO for reading waits until a writer opens it, which lets the test wait for the
    // tool without guessing a delay.
    ASSERT_EQ(::mkfifo(started.c_str(), 0600), 0);
    tools.hdiutil = slow / "hdiutil";
    // The script stores the helper's process number before it writes to the FIFO, so the number is
    // there once the test gets past its wait. The closing wait keeps the tool running until it is
    // stopped.
    writeFile(tools.hdiutil, "#!/bin/sh\nsleep 30 &\necho $! > '" + (slow / "helper").string() + "'\necho up > '"
                                 + started.string() + "'\nwait\n");
    fs::permissions(tools.hdiutil, fs::perms(0755));
    const auto caseBefore = snapshot(caseFolder);

    DMGImageService service(FileManagerService(), tools);
    bool called = false;
    service.terminateImaging([&] { called = true; });
    // With no export running there is nothing to stop, and the callback is not called.
    EXPECT_FALSE(called) << "nothing runs yet";

    auto running = service.executeImaging(caseSources(), "Case", exports, caseFolder, std::nullopt);
    std::ifstream(started) >> std::ws; // opens once the tool runs
    service.terminateImaging([&] { called = true; });
    // The callback has run by the time terminateImaging returns; the test checks it at once,
    // before it waits for the export.
    EXPECT_TRUE(called);
    try {
        running.get();
        FAIL() << "a cancelled export fails";
    } catch (const FileServiceError& error) {
        // A cancelled export fails with the number of the signal as its error code.
        EXPECT_EQ(error.code(), SIGTERM);
    }
    const pid_t helper = std::stoi(readFile(slow / "helper"));
    // Signal 0 delivers nothing and only asks whether the process exists. ESRCH means it is gone,
    // so the cancel reached the helper as well as the script that started it; left alone, the
    // helper would sleep for 30 seconds.
    EXPECT_EQ(::kill(helper, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    expectNothingLeftBehind(caseBefore, {});
}

TEST(SparseImageServiceTest, SizesTheImageOneGibibyteAboveTheCaseInWholeGibibytes)
{
    // The size is rounded up to whole gibibytes and one more is added: 1 byte rounds to 1 and
    // gives 2g, exactly 1 GiB also gives 2g, and one byte more rounds to 2 and gives 3g.
    EXPECT_EQ(SparseImageService::sizeText(0), "1g");
    EXPECT_EQ(SparseImageService::sizeText(1), "2g");
    EXPECT_EQ(SparseImageService::sizeText(1073741824), "2g");
    EXPECT_EQ(SparseImageService::sizeText(1073741825), "3g");
}

// The copy takes hidden items and the contents of packages too, so the
// capacity counts them; links are copied as links and count nothing.
TEST(SparseImageServiceTest, TheCapacityCountsEveryRegularFileTheCopyTakes)
{
    const testing::TemporaryDirectory staged;
    const std::vector<std::pair<std::string, std::size_t>> files{
        {"Report.pdf", 4096},
        {".temp/cache/large.bin", 3 * 4096},
        {".DS_Store", 4096},
        {"Evidence/Viewer.app/Contents/MacOS/Viewer", 2 * 4096},
        {"Evidence/Notes.rtfd/TXT.rtf", 4096},
        {"Evidence/empty.txt", 0},
    };
    // The sizes add up to 8 blocks of 4096 bytes, 32768 in all.
    std::uint64_t expected = 0;
    for (const auto& [name, size] : files) {
        writeFile(staged.path() / name, std::string(size, 'x'));
        expected += size;
    }
    fs::create_symlink(staged.path() / ".temp/cache/large.bin", staged.path() / "Evidence/link.bin");

    const std::uint64_t bytes = SparseImageService::copiedBytes(staged.path());
    // A file system may allocate more than a file's length, never less for these.
    EXPECT_GE(bytes, expected);
    // The margin is 64 KiB for each of the six files, leaving room for the allocation units of
    // different file systems.
    EXPECT_LT(bytes, expected + files.size() * 65536);
    // Hidden files and package contents make up 7 of the 8 blocks. Asking for a gap of more than 5
    // proves that they count and still leaves some slack.
    EXPECT_GT(bytes, FileManagerService().folderSize(staged.path()) + 5 * 4096)
        << "folderSize leaves hidden items and packages out";
}

TEST(SparseImageServiceTest, ReadsTheMountPointFromTheAttachOutput)
{
    // The mount point is the last tab-separated column and may contain spaces, so splitting at
    // blanks would cut "Case Export 1" short. The first line has no such column and is passed
    // over.
    EXPECT_EQ(SparseImageService::mountPointFromAttachOutput(
                  "/dev/disk7          \tGUID_partition_scheme\n"
                  "/dev/disk7s1        \tApple_HFS                      \t/Volumes/Case Export 1\n"),
              "/Volumes/Case Export 1");
    // Output without a mount point gives an empty string, so the caller has to test for that
    // before using the result as a path.
    EXPECT_EQ(SparseImageService::mountPointFromAttachOutput("/dev/disk7\tGUID_partition_scheme\n"), "");
}

TEST(DiskImageTypeTest, HasTheTwoKindsByRawValue)
{
    EXPECT_EQ(rawValue(DiskImageType::dmg), "DMG");
    EXPECT_EQ(diskImageTypeFromRawValue("Sparse Image"), DiskImageType::sparse);
    EXPECT_EQ(diskImageTypeFromRawValue("sparse image"), std::nullopt);
}

TEST(MockDiskImageServiceTest, ReturnsEmptyPathsAndRunsNothing)
{
    TemporaryDirectory folder;
    MockDiskImageService mock;
    const auto result = mock.executeImaging({folder / "a"}, "x", folder.path(), folder.path(), "pw").get();
    EXPECT_TRUE(result.outputDir.empty());
    EXPECT_TRUE(result.imageURL.empty());
    EXPECT_TRUE(fs::is_empty(folder.path()));
    bool called = false;
    mock.terminateImaging([&] { called = true; });
    // Unlike the real services during an export, the mock does not call the callback, so code that
    // waits for it would wait forever.
    EXPECT_FALSE(called);
    EXPECT_EQ(mock.createExportDirectoryURL("/x").parent_path(), "/x");
}

} // namespace
} // namespace quarn
