/*
 * Runs the simulated disk tools against a sandboxed Mac with a boot disk, a product drive and a
 * blank disk, and checks their exit statuses, property lists and effects on the sandbox's files.
 * State passes from one tool call to the next through the sandbox folder, so a test can change
 * something with one tool, or set a fault with macsim, and see it in a later call. The tests cover
 * listing, copying, mounting, disk images and injected faults, and end with the refusal of paths
 * that lead outside the sandbox.
 */
#include "platform/tests/SimulatedMacFixture.h"

#include <chrono>
#include <fstream>
#include <future>

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

namespace quarn::platform::testing {
namespace {

// Adds the steps that several checks on a freshly written disk build on. The disks productDisk_
// and blankDisk_ come from the fixture and are named without "/dev/", so the tests add that prefix
// or a suffix such as "s2" themselves.
class DiskToolTest : public SimulatedMacTest {
protected:
    // A raw image of a fresh product drive, written onto the blank disk by the
    // copy tool and mounted.
    void writeProductImageOntoBlankDisk()
    {
        const fs::path raw = root() / "images" / "fresh.img";
        SandboxBuilder::writeProductRawImage(raw, "9.9.9", 2 << 20);
        const ToolRun copy = runTool("dc3dd-sim", {"if=" + raw.string(), "of=/dev/" + blankDisk_, "bufsz=1M"});
        // A fatal assertion leaves only this helper and the calling test runs on, so the caller
        // has to check for itself that the disk now has a container.
        ASSERT_EQ(copy.status, 0) << copy.error;
        // The progress is looked for in the error stream, which is where the tool writes it even
        // when the copy succeeds.
        EXPECT_NE(copy.error.find("100%"), std::string::npos) << "dc3dd's progress is passed on";
        const ToolRun mount = runTool("diskutil", {"mountDisk", "/dev/" + blankDisk_});
        ASSERT_EQ(mount.status, 0) << mount.error;
    }

    // Collects the names in the order of the listing, so callers can compare the order too. An
    // entry without APFSVolumes, such as a plain physical disk, falls back to an empty array and
    // adds nothing.
    std::vector<std::string> volumeNames(const json& listing) const
    {
        std::vector<std::string> names;
        for (const auto& entry : listing["AllDisksAndPartitions"])
            for (const auto& volume : entry.value("APFSVolumes", json::array()))
                names.push_back(volume["VolumeName"]);
        return names;
    }
};

// Follows the links between the three levels of an APFS drive: the volume names its container as
// parent and partition s2 of the physical disk as its store, and the listings must give the same
// links from the other side.
TEST_F(DiskToolTest, ProductDriveAnswersTheDetectionQueries)
{
    const std::string live = mountPointOf(productDisk_, "LIVE");
    ASSERT_FALSE(live.empty());
    const std::string container = containerOf(productDisk_);

    const json volume = info(live);
    EXPECT_EQ(volume["DeviceNode"], "/dev/" + volume["DeviceIdentifier"].get<std::string>());
    EXPECT_EQ(volume["ParentWholeDisk"], container);
    EXPECT_EQ(volume["APFSPhysicalStore"], productDisk_ + "s2");
    EXPECT_EQ(volume["MediaName"], "QUARN VESK SSD");
    // Checks the stored type, since a size that arrived as a string would break arithmetic in a
    // reader.
    EXPECT_TRUE(volume["TotalSize"].is_number_unsigned());
    EXPECT_EQ(volume["MountPoint"], live);

    const json physical = info("/dev/" + productDisk_);
    EXPECT_EQ(physical["TotalSize"], 128000000000u);
    EXPECT_EQ(physical["Internal"], false);
    EXPECT_EQ(physical["WholeDisk"], true);
    EXPECT_EQ(physical["VirtualOrPhysical"], "Physical");

    // The container listing names each volume with its role; the physical
    // disk's listing shows the container as its own entry.
    const json listing = runTool("diskutil", {"list", "-plist", "/dev/" + container}).plist();
    ASSERT_EQ(listing["AllDisksAndPartitions"].size(), 1u);
    // Volumes that share a name would collapse into one entry here, so the count of six below also
    // shows that the names are distinct.
    std::map<std::string, json> byName;
    for (const auto& item : listing["AllDisksAndPartitions"][0]["APFSVolumes"])
        byName[item["VolumeName"]] = item;
    // Must stop the test before the lookups: operator[] on a map adds a null entry for a missing
    // name instead of failing.
    ASSERT_EQ(byName.size(), 6u);
    EXPECT_EQ(byName["SONOMA"]["APFSVolumeRole"], "System");
    EXPECT_EQ(byName["SONOMA - Data"]["APFSVolumeRole"], "Data");
    EXPECT_EQ(byName["Preboot"]["APFSVolumeRole"], "Preboot");
    // What does not apply is left out of the entry altogether, not given as an empty string. The
    // same holds for the role of LIVE below.
    EXPECT_FALSE(byName["Preboot"].contains("MountPoint"));
    EXPECT_FALSE(byName["LIVE"].contains("APFSVolumeRole"));
    EXPECT_EQ(byName["LIVE"]["MountPoint"], live);
    EXPECT_TRUE(byName["QUARN Tessel Data"]["Size"].is_number_unsigned());

    const json physicalListing = runTool("diskutil", {"list", "-plist", "/dev/" + productDisk_}).plist();
    // One entry for the physical disk with its partitions, then one for the container that lives
    // on it, in that order.
    ASSERT_EQ(physicalListing["AllDisksAndPartitions"].size(), 2u);
    const json& partitions = physicalListing["AllDisksAndPartitions"][0]["Partitions"];
    EXPECT_EQ(partitions[1]["Content"], "Apple_APFS");
    EXPECT_EQ(physicalListing["AllDisksAndPartitions"][1]["DeviceIdentifier"], container);

    const json containers = runTool("diskutil", {"apfs", "list", "-plist"}).plist();
    // Without this flag the test would pass if the loop skipped every container, as the checks run
    // only for a match.
    bool found = false;
    for (const auto& entry : containers["Containers"]) {
        if (entry["ContainerReference"] != container)
            continue;
        found = true;
        EXPECT_EQ(entry["DesignatedPhysicalStore"], productDisk_ + "s2");
        EXPECT_EQ(entry["Volumes"][0]["Name"], "SONOMA");
        // This query gives the roles as an array, while the plain listing above gives a single
        // string under APFSVolumeRole.
        EXPECT_EQ(entry["Volumes"][0]["Roles"], json::array({"System"}));
        EXPECT_EQ(entry["Volumes"][0]["DeviceIdentifier"], container + "s1");
    }
    EXPECT_TRUE(found);
}

// Asks about "/" without naming a disk, which is how a caller finds the disk it must not
// overwrite. The parent is the container on disk0, not disk0 itself, so the physical store is
// needed to get to the hardware.
TEST_F(DiskToolTest, RootNamesTheBootDiskAndTheListingNamesEveryWholeDisk)
{
    const json boot = info("/");
    EXPECT_EQ(boot["ParentWholeDisk"], containerOf("disk0"));
    EXPECT_EQ(boot["APFSPhysicalStore"], "disk0s2");
    EXPECT_EQ(boot["Internal"], true);

    // Without -plist the answer is text for people, so only the label and the value are looked
    // for, not the layout.
    const ToolRun text = runTool("diskutil", {"info", "/"});
    EXPECT_NE(text.output.find("Device Location:"), std::string::npos);
    EXPECT_NE(text.output.find("Internal"), std::string::npos);

    const json listing = runTool("diskutil", {"list", "-plist"}).plist();
    const json& whole = listing["WholeDisks"];
    // Physical disks and the containers made from them stand side by side in WholeDisks. Telling
    // them apart takes a further info call, as in the next check.
    for (const std::string& disk : {std::string("disk0"), productDisk_, blankDisk_, containerOf(productDisk_)})
        EXPECT_NE(std::find(whole.begin(), whole.end(), disk), whole.end()) << disk;
    EXPECT_EQ(info(containerOf(productDisk_))["VirtualOrPhysical"], "Virtual");
    EXPECT_EQ(info("/dev/" + blankDisk_)["Content"], "");
}

// Goes through an installation from end to end: copy, mount, look at the volumes, repair, then
// grow the container.
TEST_F(DiskToolTest, AnImageWrittenOntoABlankDiskBringsItsVolumes)
{
    writeProductImageOntoBlankDisk();
    const std::string container = containerOf(blankDisk_);
    ASSERT_FALSE(container.empty());
    const auto names = volumeNames(runTool("diskutil", {"list", "-plist", "/dev/" + blankDisk_}).plist());
    // The physical disk's own entry adds no names, so these six come from the container alone, in
    // the order in which their identifiers s1 to s6 are given out.
    EXPECT_EQ(names, (std::vector<std::string>{"SONOMA", "SONOMA - Data", "Preboot", "Recovery", "LIVE",
                                               "QUARN Tessel Data"}));
    const std::string live = mountPointOf(blankDisk_, "LIVE");
    ASSERT_FALSE(live.empty());
    std::ifstream version(fs::path(live) / "QuarnVesk Resources/version.txt");
    std::string text;
    std::getline(version, text);
    // The version passed to the image builder comes back as the first line of the file on LIVE.
    EXPECT_EQ(text, "9.9.9");
    EXPECT_TRUE(fs::exists(fs::path(mountPointOf(blankDisk_, "SONOMA")) / ".VolumeIcon.icns"));
    // The copy has to write in place. Truncating the disk's file to the much smaller image would
    // shrink the simulated disk.
    EXPECT_EQ(fs::file_size(root() / "disks" / (blankDisk_ + ".img")), 100000000000u) << "the disk keeps its size";

    // Repair reads its confirmation; the container then grows into the free space.
    const std::string repair = "echo y | '" + toolPath("diskutil").string() + "' repairDisk /dev/" + blankDisk_;
    // A shell pipeline returns the status of its last command, so this is the status of diskutil
    // and not of echo.
    EXPECT_EQ(runProgram({"/bin/sh", "-c", repair}).status, 0);
    EXPECT_NE(runProgram({"/bin/sh", "-c", "echo n | '" + toolPath("diskutil").string() + "' repairDisk /dev/" + blankDisk_})
                  .status,
              0);
    ASSERT_EQ(runTool("diskutil", {"apfs", "resizeContainer", container, "0"}).status, 0);
    // Size 0 asks for all the free space. The result is 100000000000 - 209715200 = 99790284800
    // bytes, so 200 MiB of the disk stay outside the container.
    EXPECT_EQ(info(container)["TotalSize"], 100000000000u - 209715200u);
}

// A volume's files must outlive its mount folder: they vanish from the tree on unmount and are
// back after the next mount.
TEST_F(DiskToolTest, UnmountAndMountMoveTheVolumesContent)
{
    const std::string live = mountPointOf(productDisk_, "LIVE");
    const fs::path settings = fs::path(live) / "QuarnVesk Resources/Configuration/settings.json";
    ASSERT_TRUE(fs::exists(settings));
    ASSERT_EQ(runTool("diskutil", {"umountDisk", "/dev/" + productDisk_}).status, 0);
    // The mount folder itself has to go, not just its content, or a check for its existence would
    // take the volume for mounted.
    EXPECT_FALSE(fs::exists(live));
    EXPECT_EQ(mountPointOf(productDisk_, "LIVE"), "");
    // LIVE is the fifth volume of the container, hence s5. Only this volume is mounted again, not
    // the whole disk.
    ASSERT_EQ(runTool("diskutil", {"mount", containerOf(productDisk_) + "s5"}).status, 0);
    // The mount point is asked for again, because the old path need not be the one given this
    // time.
    EXPECT_TRUE(fs::exists(fs::path(mountPointOf(productDisk_, "LIVE")) / "QuarnVesk Resources/Configuration/settings.json"));
    EXPECT_NE(runTool("diskutil", {"unmountDisk", "/dev/disk0"}).status, 0) << "the boot volume stays";
}

// Takes the path an update follows: verify the image, attach it, find the mount point in the
// property list and open the raw image inside.
TEST_F(DiskToolTest, AttachGivesTheSystemEntitiesWhoseMountPointHoldsTheRawImage)
{
    const fs::path dmg = root() / "images" / "update.dmg";
    SandboxBuilder::writeUpdateImage(dmg, "2.0.0", 0);
    EXPECT_EQ(runTool("hdiutil", {"verify", dmg.string()}).status, 0);

    const ToolRun attach = runTool("hdiutil", {"attach", dmg.string(), "-plist", "-nobrowse"});
    ASSERT_EQ(attach.status, 0) << attach.error;
    const json plist = attach.plist();
    const json& entities = plist["system-entities"];
    ASSERT_EQ(entities.size(), 2u);
    // The first entity has no mount point, so a reader has to look for the key and cannot just
    // take the first entry.
    EXPECT_FALSE(entities[0].contains("mount-point"));
    const std::string mountPoint = entities[1]["mount-point"];
    const fs::path raw = fs::path(mountPoint) / "QUARN_Tessel.img";
    ASSERT_TRUE(fs::exists(raw));
    // A layout that can be read shows that the file is a whole drive image and did not merely get
    // the right name.
    EXPECT_TRUE(RawImage::readLayout(raw).has_value());

    EXPECT_EQ(runTool("hdiutil", {"detach", mountPoint, "-force"}).status, 0);
    EXPECT_FALSE(fs::exists(mountPoint));
}

// One changed byte must be enough for both verify and attach to turn the image down.
TEST_F(DiskToolTest, VerifyDetectsADamagedImage)
{
    const fs::path dmg = root() / "images" / "update.dmg";
    SandboxBuilder::writeUpdateImage(dmg, "2.0.0", 1 << 20);
    {
        // Opening for input and output keeps the content, so the byte is replaced in place and the
        // length stays the same. The braces close the file, which flushes the byte before the tool
        // reads it.
        std::fstream file(dmg, std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(static_cast<std::streamoff>(fs::file_size(dmg) / 2));
        file.put('\x7f');
    }
    const ToolRun verify = runTool("hdiutil", {"verify", dmg.string()});
    EXPECT_NE(verify.status, 0);
    EXPECT_FALSE(verify.error.empty());
    EXPECT_NE(runTool("hdiutil", {"attach", dmg.string(), "-plist", "-nobrowse"}).status, 0);
}

TEST_F(DiskToolTest, CreatedImagesAttachUnderTheirVolumeName)
{
    const fs::path source = root() / "images" / "export";
    fs::create_directories(source);
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // image is made from the folder.
    std::ofstream(source / "report.txt") << "case report\n";
    const fs::path compressed = root() / "images" / "export.dmg";
    ASSERT_EQ(runTool("hdiutil", {"create", "-volname", "Export", "-srcfolder", source.string(), "-ov", "-format",
                                  "UDZO", compressed.string()})
                  .status,
              0);
    const fs::path sparse = root() / "images" / "scratch.sparseimage";
    // A sparse image is made from a size instead of a source folder, so it starts empty and is
    // there to be written to.
    ASSERT_EQ(runTool("hdiutil", {"create", "-size", "1g", "-type", "SPARSE", "-volname", "Scratch", sparse.string()}).status, 0);

    ASSERT_EQ(runTool("hdiutil", {"attach", compressed.string()}).status, 0);
    // The folder under Volumes takes its name from -volname, not from the file name export.dmg.
    EXPECT_TRUE(fs::exists(root() / "Volumes/Export/report.txt"));
    ASSERT_EQ(runTool("hdiutil", {"attach", sparse.string()}).status, 0);
    std::ofstream(root() / "Volumes/Scratch/added.txt") << "kept\n";
    // Detaching and attaching again is the point of this step: the file can only reappear if
    // detach stored it in the image.
    ASSERT_EQ(runTool("hdiutil", {"detach", (root() / "Volumes/Scratch").string(), "-force"}).status, 0);
    ASSERT_EQ(runTool("hdiutil", {"attach", sparse.string()}).status, 0);
    EXPECT_TRUE(fs::exists(root() / "Volumes/Scratch/added.txt")) << "a writable image keeps what was written";
}

TEST_F(DiskToolTest, SetFileMarksTheCustomIconAttribute)
{
    const std::string live = mountPointOf(productDisk_, "LIVE");
    ASSERT_EQ(runTool("SetFile", {"-a", "C", live}).status, 0);
    // A new Sandbox on the same root reads what the tool saved there. The attribute is kept under
    // the full mount path, and at() throws if the entry is missing.
    EXPECT_EQ(Sandbox(root()).description().fileAttributes.at(live), "C");
    EXPECT_NE(runTool("SetFile", {"-a", "C", live + "/missing"}).status, 0);
}

// Each fault switch, set through macsim, and what the tool call then does.
TEST_F(DiskToolTest, FaultSwitchesMakeCallsMisbehave)
{
    const std::string live = mountPointOf(productDisk_, "LIVE");
    const std::string container = containerOf(productDisk_);
    // The words after "--" select the calls that are hit, 7 is the exit status they get, and
    // --times 1 lets the second identical call through.
    ASSERT_EQ(runTool("macsim", {"fault", "call", "diskutil", "7", "--times", "1", "--", "info", "-plist"}).status, 0);
    const ToolRun failed = runTool("diskutil", {"info", "-plist", live});
    EXPECT_EQ(failed.status, 7);
    EXPECT_FALSE(failed.error.empty());
    EXPECT_EQ(runTool("diskutil", {"info", "-plist", live}).status, 0) << "the switch was for one call";

    // This fault leaves the status at 0 and returns an array where callers expect a dictionary, so
    // checking the status alone would not notice it.
    ASSERT_EQ(runTool("macsim", {"fault", "call", "diskutil", "nondict", "--", "apfs", "list"}).status, 0);
    const ToolRun odd = runTool("diskutil", {"apfs", "list", "-plist"});
    EXPECT_EQ(odd.status, 0);
    EXPECT_TRUE(odd.plist().is_array());
    EXPECT_TRUE(runTool("diskutil", {"list", "-plist"}).plist().is_object()) << "other calls are untouched";

    const std::string repair = "echo y | '" + toolPath("diskutil").string() + "' repairDisk /dev/" + productDisk_;
    ASSERT_EQ(runTool("macsim", {"fault", "call", "diskutil", "1", "--", "repairDisk"}).status, 0);
    EXPECT_EQ(runProgram({"/bin/sh", "-c", repair}).status, 1);
    ASSERT_EQ(runTool("macsim", {"fault", "call", "diskutil", "5", "--", "apfs", "resizeContainer"}).status, 0);
    EXPECT_EQ(runTool("diskutil", {"apfs", "resizeContainer", container, "0"}).status, 5);

    // Needed before the last repair, which runs the same command that was made to fail with status
    // 1 above.
    ASSERT_EQ(runTool("macsim", {"fault", "clear"}).status, 0);
    EXPECT_EQ(runProgram({"/bin/sh", "-c", repair}).status, 0);
}

// The copy tool holds on after its copy for as long as the hold says, and
// lowering the hold lets a holding tool go.
TEST_F(DiskToolTest, ACopyHoldsOnUntilItsHoldIsLowered)
{
    const fs::path raw = root() / "images" / "fresh.img";
    SandboxBuilder::writeProductRawImage(raw, "9.9.9", 2 << 20);
    ASSERT_EQ(runTool("macsim", {"fault", "copy-hold", "120"}).status, 0);
    // The copy blocks while it holds, so it needs a thread of its own. The explicit async policy
    // matters: a deferred task would not start, and wait_for would report deferred instead of
    // timeout.
    auto copy = std::async(std::launch::async, [&] {
        return runTool("dc3dd-sim", {"if=" + raw.string(), "of=/dev/" + blankDisk_, "bufsz=1M"});
    });
    EXPECT_EQ(copy.wait_for(2s), std::future_status::timeout) << "the copy did not hold on";

    ASSERT_EQ(runTool("macsim", {"fault", "copy-hold", "0"}).status, 0);
    // If this fails, the future's destructor still waits for the copy to end before the test can
    // return.
    ASSERT_EQ(copy.wait_for(30s), std::future_status::ready) << "the copy still holds on";
    const ToolRun copied = copy.get();
    EXPECT_EQ(copied.status, 0) << copied.error;
}

// With a delay of 2, the mountDisk call and the first mount leave SONOMA unmounted, and the third
// request brings it up. A caller therefore has to repeat its request.
TEST_F(DiskToolTest, ApfsVolumesAppearOnlyAfterTheDelayedMountRequests)
{
    ASSERT_EQ(runTool("diskutil", {"unmountDisk", "/dev/" + productDisk_}).status, 0);
    ASSERT_EQ(runTool("macsim", {"fault", "apfs-delay", "2"}).status, 0);
    const std::string sonoma = containerOf(productDisk_) + "s1";

    EXPECT_EQ(runTool("diskutil", {"mountDisk", "/dev/" + productDisk_}).status, 0);
    // mountDisk reports success although the volume is not there yet, so its status is no proof of
    // a mount; the mount point is.
    EXPECT_EQ(mountPointOf(productDisk_, "SONOMA"), "");
    EXPECT_NE(runTool("diskutil", {"mount", sonoma}).status, 0);
    EXPECT_EQ(mountPointOf(productDisk_, "SONOMA"), "");
    EXPECT_EQ(runTool("diskutil", {"mount", sonoma}).status, 0);
    EXPECT_NE(mountPointOf(productDisk_, "SONOMA"), "");
}

// The updater hands the copy its image through a link in the sandbox's tmp folder.
TEST_F(DiskToolTest, CopyReadsItsSourceThroughALinkInsideTheSandbox)
{
    const fs::path raw = root() / "images" / "fresh.img";
    SandboxBuilder::writeProductRawImage(raw, "9.9.9", 2 << 20);
    fs::create_directories(root() / "tmp");
    // The link and its target both lie under the root, which sets this case apart from the links
    // that lead out of the sandbox in the next test.
    fs::create_symlink(raw, root() / "tmp" / "quarn_src.dd");

    const ToolRun copy = runTool("dc3dd-sim", {"if=" + (root() / "tmp" / "quarn_src.dd").string(),
                                               "of=/dev/" + blankDisk_, "bufsz=1M"});
    ASSERT_EQ(copy.status, 0) << copy.error;
    std::ifstream disk(root() / "disks" / (blankDisk_ + ".img"), std::ios::binary);
    std::ifstream image(raw, std::ios::binary);
    // Sized to the image, so only the start of the disk is read and compared, not its full length.
    std::string diskStart(fs::file_size(raw), '\0');
    disk.read(diskStart.data(), static_cast<std::streamsize>(diskStart.size()));
    EXPECT_TRUE(diskStart == std::string(std::istreambuf_iterator<char>(image), {}));
}

// Every tool refuses host devices and paths outside the sandbox, and writes nothing there.
TEST_F(DiskToolTest, EveryToolRefusesWhatLiesOutsideTheSandbox)
{
    // Stands for the host: a folder of its own, beside the sandbox root, whose content can be
    // checked afterwards.
    quarn::testing::TemporaryDirectory outside;
    const std::string hostFile = (outside / "host.txt").string();
    std::ofstream(hostFile) << "host data\n";
    const std::string hostImage = (outside / "host.dmg").string();
    const std::string blankNode = "/dev/" + blankDisk_;
    // Links inside the sandbox that lead out of it.
    const std::string linkToHostDevice = (root() / "looks-like-a-file").string();
    const std::string linkToHostFile = (root() / "host-link").string();
    // Judged by its path alone this link lies inside the sandbox, so a tool must resolve it before
    // it decides.
    fs::create_symlink("/dev/null", linkToHostDevice);
    fs::create_symlink(hostFile, linkToHostFile);
    // Covers sources, targets, mount points, hash outputs and logs, since one unchecked argument
    // is enough to get out. Some paths start with an allowed prefix and leave it through "..", and
    // others are links made above.
    const std::vector<std::pair<std::string, std::vector<std::string>>> calls{
        {"diskutil", {"info", "-plist", "/dev/sda"}},
        {"diskutil", {"info", "-plist", hostFile}},
        {"diskutil", {"list", "-plist", "/dev/sda"}},
        {"diskutil", {"mountDisk", "/dev/sda"}},
        {"diskutil", {"unmountDisk", "/dev/nvme0n1"}},
        {"diskutil", {"mount", "/dev/sda1"}},
        {"diskutil", {"unmount", hostFile}},
        {"diskutil", {"apfs", "resizeContainer", "/dev/sda", "0"}},
        {"diskutil", {"resizeVolume", "/dev/sda1", "R"}},
        {"hdiutil", {"verify", hostFile}},
        {"hdiutil", {"attach", hostFile, "-plist", "-nobrowse"}},
        {"hdiutil", {"detach", outside.path().string(), "-force"}},
        {"hdiutil", {"create", "-size", "1g", "-type", "SPARSE", "-volname", "X", hostImage}},
        {"hdiutil", {"create", "-volname", "X", "-srcfolder", outside.path().string(), "-ov", "-format", "UDZO",
                     (root() / "images/x.dmg").string()}},
        {"SetFile", {"-a", "C", hostFile}},
        {"mdutil", {"-s", outside.path().string()}},
        {"dc3dd-sim", {"if=" + hostFile, "of=" + blankNode, "bufsz=1M"}},
        {"dc3dd-sim", {"if=" + (root() / "disks" / (productDisk_ + ".img")).string(), "of=/dev/sda", "bufsz=1M"}},
        {"dc3dd-sim", {"if=" + (root() / "disks" / (productDisk_ + ".img")).string(), "of=" + hostFile, "bufsz=1M"}},
        {"dc3dd-sim", {"if=/dev/" + productDisk_ + "/../sda", "of=" + blankNode}},
        {"dc3dd-sim", {"if=/dev/../dev/zero", "of=" + blankNode}},
        {"dc3dd-sim", {"if=" + linkToHostDevice, "of=" + blankNode}},
        {"dc3dd-sim", {"if=" + linkToHostFile, "of=" + blankNode}},
        {"dc3dd-sim", {"if=" + blankNode, "hof=" + linkToHostDevice}},
        {"dc3dd-sim", {"wipe=/dev/sda"}},
        {"dc3dd-sim", {"if=" + blankNode, "of=" + (root() / "copy.img").string(), "log=" + hostFile}},
    };
    for (const auto& [tool, arguments] : calls) {
        const ToolRun run = runTool(tool, arguments);
        EXPECT_NE(run.status, 0) << tool << ' ' << arguments[0] << ' ' << arguments[1];
        // A bad status could also come from a missing file or a wrong option. The word "refused"
        // shows that the sandbox check stopped the call.
        EXPECT_NE(run.error.find("refused"), std::string::npos) << tool << ": " << run.error;
    }
    EXPECT_FALSE(fs::exists(hostImage));
    // Both the source and the target of that call were allowed and only its log was not, so a
    // refusal must come before the output is created.
    EXPECT_FALSE(fs::exists(root() / "copy.img"));
    std::ifstream host(hostFile);
    std::string content;
    std::getline(host, content);
    EXPECT_EQ(content, "host data");
    // The blank disk was the target of several refused copies and still has no layout to read.
    EXPECT_FALSE(RawImage::readLayout(root() / "disks" / (blankDisk_ + ".img")).has_value());
}

} // namespace
} // namespace quarn::platform::testing
