// Whole collections with the real hostsweep on a simulated Mac.
#include "companions/hostsweep/ArtifactCatalogue.h"
#include "companions/hostsweep/OutputFolder.h"
#include "core/Models/Plugin.h"
#include "core/Services/HostSweepService/tests/HostSweepRun.h"
#include "core/tests/CapturedLog.h"
#include "core/tests/FakeSudo.h"
#include "core/tests/SimulatedMacRoot.h"
#include "core/tests/TestFiles.h"
#include "platform/sandbox/Sandbox.h"
#include "testing/FatMount.h"
#include "testing/FileContent.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <vector>

namespace quarn {
namespace {

namespace fs = std::filesystem;
using testing::capturedLog;
using testing::FatMount;
using testing::readFile;
using testing::writeFile;
using Lines = std::vector<std::string>;

// Runs the program to its end.
ChildProcess::Output runToEnd(const std::string& executable, const std::vector<std::string>& arguments)
{
    ChildProcess::LaunchConfiguration configuration;
    configuration.executable = executable;
    configuration.arguments = arguments;
    ChildProcess program;
    program.launch(configuration);
    return program.collectUntilExit({}, {});
}

// The regular files below `folder`, Progress.log aside, relative to it, with
// their bytes, read under the names the disk keeps.
std::map<std::string, std::string> filesBelow(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().filename() != "Progress.log")
            files[entry.path().lexically_relative(folder).string()] = readFile(entry.path());
    return files;
}

// The Data volume of a fresh simulated Mac, with a user's artifacts on it.
class HostSweepCollection : public testing::HostSweepTest {
protected:
    void SetUp() override
    {
        HostSweepTest::SetUp();
        installTool(QUARN_HOSTSWEEP);
        writeFile(volume_ / "Users/ann/Library/Safari/History.db", "ann's history");
        writeFile(volume_ / "Users/ann/Library/Safari/Other.db", "not an artifact");
        writeFile(volume_ / "Users/bob/Library/Safari/History.db", "bob's history");
        writeFile(volume_ / "Users/ann/.zsh_history", "ls -la\n");
        writeFile(volume_ / "Library/LaunchAgents/com.example.agent.plist", "<plist/>");
        // Neither is collected: a link may lead off the volume, and a named
        // pipe would block whoever reads it.
        fs::create_symlink("/etc/passwd", volume_ / "Users/ann/.bash_history");
        ASSERT_EQ(::mkfifo((volume_ / "Library/LaunchAgents/pipe.plist").c_str(), 0644), 0);
    }

    // Files whose names a case-insensitive disk takes for one: in one folder,
    // and in two folders of such names.
    void writeCaseTwins() const
    {
        writeFile(volume_ / "private/tmp/Notes.db", "the bytes of Notes.db");
        writeFile(volume_ / "private/tmp/notes.db", "the bytes of notes.db");
        writeFile(volume_ / "Users/Alice/.zsh_history", "Alice's history\n");
        writeFile(volume_ / "Users/alice/.zsh_history", "alice's history\n");
    }

    // Adds the files to the Mac's Spotlight index under their own names.
    void index(const std::vector<fs::path>& relativePaths) const
    {
        platform::Sandbox sandbox(mac_.path());
        for (const fs::path& relative : relativePaths)
            sandbox.description().spotlightItems[(fs::canonical(volume_) / relative).string()] = {
                {"kMDItemFSName", relative.filename().string()}, {"kMDItemFSSize", 12}};
        sandbox.save();
    }

    // The files below the output, relative to it, Progress.log aside.
    Lines collectedFiles() const
    {
        Lines files;
        for (const auto& entry : fs::recursive_directory_iterator(output_))
            if (entry.is_regular_file() && entry.path().filename() != "Progress.log")
                files.push_back(entry.path().lexically_relative(output_).string());
        std::sort(files.begin(), files.end());
        return files;
    }

    Lines progressLog() const
    {
        Lines lines;
        std::istringstream text(readFile(output_ / "Progress.log"));
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    }

    // Runs the tool itself to its end, as `executable` starts it.
    static ChildProcess::Output runTool(const std::vector<std::string>& arguments,
                                        const std::string& executable = QUARN_HOSTSWEEP)
    {
        return runToEnd(executable, arguments);
    }

    static Lines reported(const Run& run)
    {
        Lines lines;
        for (const HostSweepProgress& progress : run.progress)
            lines.push_back(progress.count + " " + progress.artifactName);
        return lines;
    }

    testing::SimulatedMacRoot mac_;
    const fs::path volume_ = mac_ / "System/Volumes/Data";
    const fs::path output_ = folder_ / "collection";
};

TEST_F(HostSweepCollection, MetadataThenThreeArtifactsFromTheVolumeIntoPluginGroups)
{
    const auto service = makeService();
    EXPECT_TRUE(service->fetchArtifacts().empty()) << "no catalogue yet";
    service->executePluginMetaScript();
    std::vector<Artifact> catalogue;
    ASSERT_TRUE(eventually([&] { return !(catalogue = service->fetchArtifacts()).empty(); }));
    EXPECT_TRUE(capturedLog().find("Extracted " + std::to_string(catalogue.size()) + " mac artifacts.")
                != std::string::npos);

    const auto artifact = [&](const std::string& key) {
        const auto found = std::find_if(catalogue.begin(), catalogue.end(),
                                        [&](const Artifact& candidate) { return candidate.key() == key; });
        EXPECT_NE(found, catalogue.end()) << key;
        return *found;
    };
    const std::vector<Artifact> chosen{artifact("SAFARI_HISTORY"), artifact("SHELL_HISTORY"),
                                       artifact("LAUNCH_AGENTS")};
    EXPECT_EQ(chosen[0].category(), "Safari");
    EXPECT_EQ(chosen[0].parentKey(), "SAFARI");
    EXPECT_EQ(chosen[0].paths()->front(), "/Users/*/Library/Safari/History.db");

    const auto run = collect(*service, volume_.string(), output_.string(),
                             {"SAFARI_HISTORY", "SHELL_HISTORY", "LAUNCH_AGENTS"}, std::nullopt);
    EXPECT_EQ(run->error, nullptr);
    EXPECT_EQ(reported(*run), (Lines{"1/3 SAFARI_HISTORY", "2/3 SHELL_HISTORY", "3/3 LAUNCH_AGENTS"}));
    ASSERT_EQ(run->progress.size(), 3u);
    EXPECT_DOUBLE_EQ(run->progress[0].fraction, 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(run->progress[2].fraction, 1.0);
    EXPECT_EQ(collectedFiles(), (Lines{"LAUNCH_AGENTS/Library/LaunchAgents/com.example.agent.plist",
                                       "SAFARI_HISTORY/Users/ann/Library/Safari/History.db",
                                       "SAFARI_HISTORY/Users/bob/Library/Safari/History.db",
                                       "SHELL_HISTORY/Users/ann/.zsh_history"}));
    EXPECT_EQ(readFile(output_ / "SAFARI_HISTORY/Users/ann/Library/Safari/History.db"), "ann's history");
    EXPECT_EQ(fs::last_write_time(output_ / "SHELL_HISTORY/Users/ann/.zsh_history"),
              fs::last_write_time(volume_ / "Users/ann/.zsh_history"));

    // The metadata file may change; the catalogue read stays.
    writeFile(service->supportFolderURL() / "plugin_metadata.json", "{}");
    EXPECT_EQ(service->fetchArtifacts(), catalogue);

    const std::vector<PluginGroup> groups = toPluginsGroupArray(chosen, false).get();
    Lines titles;
    for (const PluginGroup& group : groups) {
        ASSERT_EQ(group.plugins().size(), 1u) << group.title();
        titles.push_back(group.title() + ": " + group.plugins().front().key().value_or("") + " in "
                         + group.key().value_or(""));
    }
    EXPECT_EQ(titles, (Lines{"Persistence: LAUNCH_AGENTS in PERSISTENCE", "Safari: SAFARI_HISTORY in SAFARI",
                             "Shell History: SHELL_HISTORY in SHELL_HISTORY"}));
}

// A sparse file on the volume (here 256 MiB holding three small pieces of
// data) was copied byte for byte, holes and all, costing the output its
// whole size. The collected copy holds the same bytes, and its holes: it
// takes no more room on the disk than a few times the data.
TEST_F(HostSweepCollection, ASparseFileIsCollectedWithTheSameBytesAndItsHoles)
{
    const fs::path history = volume_ / "Users/ann/Library/Safari/History.db";
    {
        std::ofstream file(history, std::ios::binary | std::ios::trunc);
        file << "ann's history";
        file.seekp(100 << 20);
        file << std::string(70000, 'm');
        file.seekp((256 << 20) - 3);
        file << "end";
    }
    ASSERT_EQ(fs::file_size(history), 256U << 20);
    ASSERT_LT(testing::bytesOnDisk(history), 1U << 20) << "the file system keeps no holes";
    const auto service = makeService();

    const auto run = collect(*service, volume_.string(), output_.string(), {"SAFARI_HISTORY"}, std::nullopt);

    EXPECT_EQ(run->error, nullptr);
    const fs::path copy = output_ / "SAFARI_HISTORY/Users/ann/Library/Safari/History.db";
    ASSERT_EQ(fs::file_size(copy), fs::file_size(history));
    EXPECT_TRUE(testing::sameBytes(copy, history));
    EXPECT_LE(testing::bytesOnDisk(copy), 4 * testing::bytesOnDisk(history)) << "bytes on disk, against " << testing::bytesOnDisk(history);
}

// FAT through FUSE refuses a write that starts past a file's end unless it
// starts on a cluster boundary: a sparse file collected onto a FAT32 disk of
// 32 KiB clusters was not copied ("Operation not permitted"). Its holes, one
// between two pieces of data and one that ends it, are written as zeros.
TEST_F(HostSweepCollection, ASparseFileIsCollectedWholeOntoADiskThatKeepsNoHoles)
{
    const fs::path history = volume_ / "Users/ann/Library/Safari/History.db";
    {
        std::ofstream file(history, std::ios::binary | std::ios::trunc);
        file << std::string(40000, 'h');
        file.seekp(600000);
        file << std::string(40000, 'H');
    }
    fs::resize_file(history, 1 << 20);
    ASSERT_LT(testing::bytesOnDisk(history), 1U << 20) << "the file system keeps no holes";
    // FAT32 needs 65 525 clusters at least: about 2.1 GiB of them, a sparse image.
    const FatMount fat(folder_.path(), {.imageBytes = std::uint64_t{2200} << 20, .fatBits = 32, .sectorsPerCluster = 64});
    if (!fat.mounted())
        GTEST_SKIP() << fat.why();
    const fs::path output = fat.path() / "hs";

    const ChildProcess::Output run =
        runTool({"process", "-o", output.string(), "MOUNTED", volume_.string(), "SAFARI_HISTORY"});

    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    const fs::path copy = output / "SAFARI_HISTORY/Users/ann/Library/Safari/History.db";
    EXPECT_TRUE(testing::sameBytes(copy, history));
}

TEST_F(HostSweepCollection, SpotlightFindsOnlyWhatTheIndexHolds)
{
    index({"Users/ann/Library/Safari/History.db", "Users/ann/Library/Safari/Other.db",
           "Users/gone/Library/Safari/History.db"});
    const auto service = makeService();
    const auto run = collect(*service, volume_.string(), output_.string(), {"SAFARI_HISTORY"}, std::nullopt, true);
    EXPECT_EQ(run->error, nullptr);
    EXPECT_EQ(collectedFiles(), (Lines{"SAFARI_HISTORY/Users/ann/Library/Safari/History.db"}))
        << "bob's history is not indexed, and the index's missing file is not copied";
    EXPECT_EQ(progressLog(), (Lines{"[1/1] SAFARI_HISTORY completed. 1 file(s) collected"}));
}

TEST_F(HostSweepCollection, UnknownKeysAreRefusedBeforeAnythingIsCollected)
{
    const auto service = makeService();
    const auto run = collect(*service, volume_.string(), output_.string(), {"SAFARI_HISTORY", "NO_SUCH"}, std::nullopt);
    ASSERT_NE(run->error, nullptr);
    EXPECT_NE(capturedLog().find("HostSweep --> Failed (exit code: 2)"), std::string::npos);
    EXPECT_FALSE(fs::exists(output_));
}

TEST_F(HostSweepCollection, TheToolRefusesAPasswordOnItsCommandLine)
{
    const ChildProcess::Output output =
        runTool({"process", "-o", output_.string(), "-p", "secret", "MOUNTED", volume_.string(), "SAFARI"});
    EXPECT_EQ(output.exitStatus, 2);
    EXPECT_NE(output.standardError.find("-p takes no password"), std::string::npos);
    EXPECT_EQ(output.standardError.find("secret"), std::string::npos);
    EXPECT_FALSE(fs::exists(output_));
}

// The tool runs with administrator rights: a link planted in its output, in
// an artifact's folder, deeper or in a file's place, is refused by name and
// the file behind it is not copied, while the other artifacts still are.
TEST_F(HostSweepCollection, NothingIsWrittenThroughALinkPlantedInTheOutput)
{
    struct PlantedLink {
        const char* path; // below the output
        const char* target;
    };
    const fs::path escape = folder_ / "escape";
    for (const PlantedLink& planted : {PlantedLink{"SHELL_HISTORY", "../escape"},
                                       PlantedLink{"SHELL_HISTORY/Users", "../../escape"},
                                       PlantedLink{"SHELL_HISTORY/Users/ann/.zsh_history", "../../../../escape/own"}}) {
        SCOPED_TRACE(planted.path);
        fs::remove_all(output_);
        fs::remove_all(escape);
        writeFile(escape / "own", "the examiner's own file");
        fs::create_directories((output_ / planted.path).parent_path());
        fs::create_symlink(planted.target, output_ / planted.path);

        const ChildProcess::Output output = runTool(
            {"process", "-o", output_.string(), "MOUNTED", volume_.string(), "SAFARI_HISTORY", "SHELL_HISTORY"});

        EXPECT_EQ(output.exitStatus, 1);
        EXPECT_NE(output.standardError.find("cannot write " + (output_ / "SHELL_HISTORY/Users/ann/.zsh_history").string()
                                            + ": " + (output_ / planted.path).string() + " is a link"),
                  std::string::npos)
            << output.standardError;
        EXPECT_NE(output.standardError.find("1 file(s) not copied"), std::string::npos) << output.standardError;
        Lines escaped;
        for (const auto& entry : fs::recursive_directory_iterator(escape))
            escaped.push_back(entry.path().lexically_relative(escape).string());
        EXPECT_EQ(escaped, Lines{"own"});
        EXPECT_EQ(readFile(escape / "own"), "the examiner's own file");
        EXPECT_TRUE(fs::is_symlink(output_ / planted.path));
        EXPECT_EQ(readFile(output_ / "SAFARI_HISTORY/Users/bob/Library/Safari/History.db"), "bob's history");
        EXPECT_EQ(progressLog(), (Lines{"[1/2] SAFARI_HISTORY completed. 2 file(s) collected",
                                        "[2/2] SHELL_HISTORY completed. 0 file(s) collected"}));
    }
}

// A hard link planted in the output shares its file with a name outside it,
// which O_NOFOLLOW does not see: the tool refuses it by name, the file outside
// keeps every byte, and once the link is gone runs into the same output
// rewrite what the runs before left there.
TEST_F(HostSweepCollection, NothingIsWrittenThroughAHardLinkPlantedInTheOutput)
{
    struct PlantedLink {
        const char* path; // below the output
        const char* refusal;
    };
    const std::vector<std::string> arguments{"process", "-o",           output_.string(), "MOUNTED",
                                             volume_.string(), "SAFARI_HISTORY", "SHELL_HISTORY"};
    const fs::path outside = folder_ / "outside.txt";
    const std::string own = "the examiner's own file, longer than anything collected\n";
    const fs::path bobsHistory = output_ / "SAFARI_HISTORY/Users/bob/Library/Safari/History.db";
    for (const PlantedLink& planted : {PlantedLink{"SHELL_HISTORY/Users/ann/.zsh_history", "cannot write "},
                                       PlantedLink{"Progress.log", "cannot open "}}) {
        SCOPED_TRACE(planted.path);
        fs::remove_all(output_);
        writeFile(outside, own);
        fs::create_directories((output_ / planted.path).parent_path());
        fs::create_hard_link(outside, output_ / planted.path);

        const ChildProcess::Output refused = runTool(arguments);

        EXPECT_EQ(refused.exitStatus, 1);
        const std::string named = (output_ / planted.path).string();
        EXPECT_NE(refused.standardError.find(planted.refusal + named + ": " + named + " has other hard links"),
                  std::string::npos)
            << refused.standardError;
        EXPECT_EQ(readFile(outside), own);
        EXPECT_EQ(fs::hard_link_count(outside), 2u) << "the planted link is left where it was";

        fs::remove(output_ / planted.path);
        for (int run = 0; run < 2; ++run) {
            if (fs::exists(bobsHistory))
                writeFile(bobsHistory, "an earlier copy, longer than bob's history");
            const ChildProcess::Output again = runTool(arguments);
            EXPECT_EQ(again.exitStatus, 0) << again.standardError;
        }
        EXPECT_EQ(readFile(outside), own);
        EXPECT_EQ(readFile(bobsHistory), "bob's history");
        EXPECT_EQ(readFile(output_ / "SHELL_HISTORY/Users/ann/.zsh_history"), "ls -la\n");
        const Lines progress = progressLog();
        ASSERT_GE(progress.size(), 4u);
        EXPECT_EQ(Lines(progress.end() - 4, progress.end()),
                  (Lines{"[1/2] SAFARI_HISTORY completed. 2 file(s) collected",
                         "[2/2] SHELL_HISTORY completed. 1 file(s) collected",
                         "[1/2] SAFARI_HISTORY completed. 2 file(s) collected",
                         "[2/2] SHELL_HISTORY completed. 1 file(s) collected"}))
            << "each run appends its lines";
    }
}

// A case-insensitive disk takes "Notes.db" and "notes.db" for one file, and
// "Users/Alice" and "Users/alice" for one folder: collected onto it, a case
// twin never replaces the file collected before it. It is named with the
// reason and not collected, and the run ends with status 1.
TEST_F(HostSweepCollection, ACaseTwinReplacesNoFileOfTheRunOnACaseInsensitiveDisk)
{
    writeCaseTwins();
    const FatMount fat(folder_.path());
    if (!fat.mounted())
        GTEST_SKIP() << fat.why();
    const fs::path output = fat.path() / "hs";

    const ChildProcess::Output run =
        runTool({"process", "-o", output.string(), "MOUNTED", volume_.string(), "TEMPORARY_FILES", "SHELL_HISTORY"});

    EXPECT_EQ(run.exitStatus, 1) << run.standardError;
    for (const char* twin : {"TEMPORARY_FILES/private/tmp/notes.db", "SHELL_HISTORY/Users/alice/.zsh_history"})
        EXPECT_NE(run.standardError.find("cannot write " + (output / twin).string()
                                         + ": the output's disk gives its name to another file written in this run\n"),
                  std::string::npos)
            << run.standardError;
    // Each holds its own file's bytes.
    EXPECT_EQ(filesBelow(output), (std::map<std::string, std::string>{
                             {"SHELL_HISTORY/Users/Alice/.zsh_history", "Alice's history\n"},
                             {"SHELL_HISTORY/Users/ann/.zsh_history", "ls -la\n"},
                             {"TEMPORARY_FILES/private/tmp/Notes.db", "the bytes of Notes.db"}}));
    EXPECT_EQ(readFile(output / "Progress.log"), "[1/2] TEMPORARY_FILES completed. 1 file(s) collected\n"
                                                 "[2/2] SHELL_HISTORY completed. 2 file(s) collected\n");
}

// Into an output that is already there, a case twin met a file or a folder
// from before the run: "notes.db" opened the "Notes.db" that the run had just
// rewritten, "Users/alice" the "Users/Alice" that it had just made, and the
// twin replaced the file with status 0. Whether two names are one file is
// the disk's own answer: on the FAT image, whose FUSE driver gives each
// spelling an inode of its own, the twin is named and the file before it
// keeps its bytes; on a case-sensitive disk both files are collected; on
// both, a file that an earlier run wrote is written again.
TEST_F(HostSweepCollection, ACaseTwinReplacesNoFileOfTheRunInAnOutputThatIsThere)
{
    writeCaseTwins();
    using Files = std::map<std::string, std::string>;
    struct Collection {
        const char* name;
        const char* key;
        const char* folderThere; // below the output before the first run, or none
        int runs;
        const char* twin;
        Files caseInsensitive; // what the output holds then
        Files caseSensitive;
    };
    const std::vector<Collection> collections{
        {"collected again", "TEMPORARY_FILES", nullptr, 2, "TEMPORARY_FILES/private/tmp/notes.db",
         {{"TEMPORARY_FILES/private/tmp/Notes.db", "the bytes of Notes.db"}},
         {{"TEMPORARY_FILES/private/tmp/Notes.db", "the bytes of Notes.db"},
          {"TEMPORARY_FILES/private/tmp/notes.db", "the bytes of notes.db"}}},
        {"into a folder that is there", "SHELL_HISTORY", "SHELL_HISTORY/Users", 1,
         "SHELL_HISTORY/Users/alice/.zsh_history",
         {{"SHELL_HISTORY/Users/Alice/.zsh_history", "Alice's history\n"},
          {"SHELL_HISTORY/Users/ann/.zsh_history", "ls -la\n"}},
         {{"SHELL_HISTORY/Users/Alice/.zsh_history", "Alice's history\n"},
          {"SHELL_HISTORY/Users/alice/.zsh_history", "alice's history\n"},
          {"SHELL_HISTORY/Users/ann/.zsh_history", "ls -la\n"}}},
    };
    struct Disk {
        std::string name;
        fs::path root;
        bool caseInsensitive;
    };
    std::vector<Disk> disks{{"the temporary folder's disk", folder_ / "disk", false}};
    const FatMount fat(folder_.path());
    if (fat.mounted())
        disks.push_back({"the FAT image", fat.path(), true});

    for (const Disk& disk : disks) {
        for (const Collection& collection : collections) {
            SCOPED_TRACE(disk.name + ", " + collection.name);
            const fs::path output = disk.root / collection.key;
            if (collection.folderThere)
                fs::create_directories(output / collection.folderThere);
            ChildProcess::Output run;
            for (int index = 0; index < collection.runs; ++index) {
                // An earlier run's copies, of the same length: the FUSE driver
                // keeps the bytes past a shorter one's end.
                if (index > 0)
                    for (const auto& [file, bytes] : filesBelow(output))
                        writeFile(output / file, std::string(bytes.size(), 'x'));
                run = runTool({"process", "-o", output.string(), "MOUNTED", volume_.string(), collection.key});
            }

            const std::string twinNamed = "cannot write " + (output / collection.twin).string()
                + ": the output's disk gives its name to another file written in this run\n";
            if (disk.caseInsensitive) {
                // The driver refuses the append to Progress.log of a run again as well.
                EXPECT_EQ(run.exitStatus, 1) << run.standardError;
                EXPECT_NE(run.standardError.find(twinNamed), std::string::npos) << run.standardError;
            } else {
                EXPECT_EQ(run.exitStatus, 0) << run.standardError;
            }
            EXPECT_EQ(filesBelow(output), disk.caseInsensitive ? collection.caseInsensitive : collection.caseSensitive);
        }
    }
    if (!fat.mounted())
        GTEST_SKIP() << "only the case-sensitive disk was tried: " << fat.why();
}

// One file reached twice in a run, in a folder that was there before it (on
// a disk that keeps one inode per file, as the kernel's FAT and exFAT do for
// every spelling of a name): the second opening was emptied and written over
// the first. It is refused by the file's device and inode, and the next run
// writes the file again.
TEST(OutputFolderTest, AFileOfTheRunIsNotOpenedForWritingAgainButOneOfAnEarlierRunIs)
{
    const testing::TemporaryDirectory folder;
    fs::create_directories(folder / "output/there");
    const auto written = [&](hostsweep::OutputFolder& output, const std::string& bytes) {
        std::string problem;
        const FileDescriptor file = output.openFile("there/notes.db", O_WRONLY | O_CREAT | O_TRUNC, problem);
        if (file.isOpen())
            file.writeAll(bytes, folder / "output/there/notes.db");
        return problem;
    };
    {
        hostsweep::OutputFolder run(folder / "output");
        EXPECT_EQ(written(run, "the first file's bytes"), "");
        EXPECT_EQ(written(run, "another"), "the output's disk gives its name to another file written in this run");
        EXPECT_EQ(readFile(folder / "output/there/notes.db"), "the first file's bytes");
    }
    hostsweep::OutputFolder nextRun(folder / "output");
    EXPECT_EQ(written(nextRun, "the next run's"), "");
    EXPECT_EQ(readFile(folder / "output/there/notes.db"), "the next run's");
}

// The catalogue goes through a temporary file that no other process can name
// ahead: a link planted at the name that the tool's pid would give leads nowhere.
TEST_F(HostSweepCollection, MetaWritesNothingThroughALinkPlantedAtATemporaryName)
{
    const fs::path outside = folder_ / "outside.txt";
    const std::string own = "the examiner's own file\n";
    writeFile(outside, own);
    const fs::path support = folder_ / "support";
    fs::create_directories(support);

    // The shell plants the link at its own pid, which the tool keeps through exec.
    const ChildProcess::Output output =
        runTool({"-c", R"(ln -s "$1" "$2/.plugin_metadata.json.$$" && exec "$3" meta "$2")", "sh", outside.string(),
                 support.string(), QUARN_HOSTSWEEP},
                "/bin/sh");

    EXPECT_EQ(output.exitStatus, 0) << output.standardError;
    EXPECT_EQ(readFile(outside), own);
    EXPECT_EQ(fs::symlink_status(support / "plugin_metadata.json").type(), fs::file_type::regular);
    EXPECT_EQ(nlohmann::json::parse(readFile(support / "plugin_metadata.json")), hostsweep::pluginMetadata());
    Lines names;
    for (const auto& entry : fs::directory_iterator(support))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 2u) << "no temporary file is left";
    EXPECT_TRUE(names[0].starts_with(".plugin_metadata.json.")) << "the planted link stays as it was";
    EXPECT_EQ(names[1], "plugin_metadata.json");
}

// The pids of the running processes and their argument lists.
std::vector<std::pair<int, Lines>> runningProcesses()
{
    std::vector<std::pair<int, Lines>> processes;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string cmdline = readFile(entry.path() / "cmdline");
        Lines arguments;
        for (std::size_t start = 0; start < cmdline.size();) {
            const std::size_t end = std::min(cmdline.find('\0', start), cmdline.size());
            arguments.push_back(cmdline.substr(start, end - start));
            start = end + 1;
        }
        processes.emplace_back(std::stoi(name), std::move(arguments));
    }
    return processes;
}

// True while the process waits for a file lock (the kernel lists it after "->").
bool waitsForLock(int pid)
{
    std::istringstream locks(readFile("/proc/locks"));
    for (std::string line; std::getline(locks, line);)
        if (line.find("->") != std::string::npos && line.find(" " + std::to_string(pid) + " ") != std::string::npos)
            return true;
    return false;
}

// A privileged Spotlight run while a session of the simulated Mac is open:
// the tool waits for the index in its first artifact, which gives the test a
// moment that is surely within that artifact.
TEST_F(HostSweepCollection, APrivilegedRunSkipsOnSignalAndKeepsThePasswordOffEveryCommandLine)
{
    index({"Users/ann/Library/Safari/History.db", "Users/ann/.zsh_history",
           "Library/LaunchAgents/com.example.agent.plist"});
    const testing::FakeSudo sudo;
    SystemToolPaths tools;
    tools.sudo = sudo.path();
    const auto service = makeService(tools);
    const std::string password = "c0rrect-h0rse-unique";

    auto session = std::make_optional<platform::Sandbox>(mac_.path());
    const auto run = start(*service, volume_.string(), output_.string(),
                           {"SAFARI_HISTORY", "SHELL_HISTORY", "LAUNCH_AGENTS"}, password, true);
    std::optional<int> toolPid;
    ASSERT_TRUE(eventually([&] {
        for (const auto& [pid, arguments] : runningProcesses())
            if (!arguments.empty() && arguments.front() == tool().string() && waitsForLock(pid))
                toolPid = pid;
        return toolPid.has_value();
    }));

    for (const auto& [pid, arguments] : runningProcesses())
        for (const std::string& argument : arguments)
            EXPECT_EQ(argument.find(password), std::string::npos) << "in the arguments of process " << pid;
    const std::string toolArguments = readFile("/proc/" + std::to_string(*toolPid) + "/cmdline");
    EXPECT_NE(toolArguments.find(std::string("-p\0\0--search_method\0spotlight", 29)), std::string::npos);

    service->skipCurrentArtifact();
    EXPECT_TRUE(eventually([] {
        return capturedLog().find("HostSweep --> Sent SIGUSR1 to process (pid: ") != std::string::npos;
    }));
    session.reset();

    ASSERT_TRUE(drainUntil([&] { return run->done; }));
    EXPECT_EQ(run->error, nullptr);
    EXPECT_EQ(sudo.password(), password);
    EXPECT_EQ(reported(*run), (Lines{"1/3 SAFARI_HISTORY", "2/3 SHELL_HISTORY", "3/3 LAUNCH_AGENTS"}));
    EXPECT_EQ(progressLog()[0], "[1/3] SAFARI_HISTORY skipped.");
    EXPECT_EQ(collectedFiles(), (Lines{"LAUNCH_AGENTS/Library/LaunchAgents/com.example.agent.plist",
                                       "SHELL_HISTORY/Users/ann/.zsh_history"}));
    EXPECT_EQ(capturedLog().find(password), std::string::npos);
}

} // namespace
} // namespace quarn
