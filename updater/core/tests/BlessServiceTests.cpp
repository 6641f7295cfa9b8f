/*
 * Checks how a volume icon gets applied: through the workspace when it can read and accepts the
 * image, otherwise through two command line tools, or not at all when the volume has no icon file.
 * The fixture puts shell scripts in the tools' places and a fake workspace in the platform's. A
 * test first arranges the icon file, the workspace's answers and a tool's exit status, then lets
 * the service run on a worker thread. What it compares are the log lines, the icons the workspace
 * was asked to set and the record both scripts append to.
 */
#include "updater/core/Services/BlessService.h"

#include "core/tests/FakeMacPlatform.h"
#include "testing/FileContent.h"
#include "testing/TemporaryDirectory.h"
#include "updater/core/tests/ServiceTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

namespace quarn::updater {
namespace {

namespace fs = std::filesystem;
using ::quarn::testing::contentOf;
using testing::loggedLines;
using testing::callOnWorkerThread;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A Mac whose workspace accepts or refuses icons as the test says, and
// remembers what it was asked to set.
class IconWorkspace : public ::quarn::testing::FakeMacPlatform {
public:
    bool readable = true;
    bool accepts = true;
    std::vector<std::pair<fs::path, fs::path>> setIconCalls;

    bool isReadableImage(const fs::path&) const override { return readable; }
    bool setIcon(const fs::path& imageFile, const fs::path& target) override
    {
        setIconCalls.emplace_back(imageFile, target);
        return accepts;
    }
};

// Stand-ins for SetFile and touch that write their name and each argument on
// a line of their own to one shared record.
class BlessServiceTest : public ::testing::Test {
protected:
    BlessServiceTest()
    {
        fs::create_directories(mountPath);
        writeTool(tools.setFile, "SetFile");
        writeTool(tools.touch, "touch");
    }

    // Opening the file truncates it, so a test can call this again to swap a tool the constructor
    // wrote for a failing one. The record is appended before the exit, so a failing tool still
    // shows in calls().
    void writeTool(const fs::path& path, const std::string& name, int exitStatus = 0)
    {
        std::ofstream script(path);
        script << "#!/bin/sh\n{ echo " << name << "; for a in \"$@\"; do echo \"$a\"; done; } >> '"
               << (folder / "calls").string() << "'\n";
        if (exitStatus != 0)
            script << "echo 'cannot set attribute' >&2\nexit " << exitStatus << "\n";
        // The buffered text must be in the file before a test runs the script.
        script.close();
        fs::permissions(path, fs::perms::owner_all);
    }

    void addIconFile() { std::ofstream(iconPath) << "icns"; }

    std::vector<std::string> applyAndLog()
    {
        callOnWorkerThread([&] { service.applyVolumeIcon("QUARN Tessel Data", mountPath.string()); });
        return loggedLines(logStore);
    }

    // The record file comes into being with the first tool run; tests that expect no tool compare
    // with an empty text.
    std::string calls() const { return contentOf(folder / "calls"); }

    ::quarn::testing::TemporaryDirectory folder;
    IconWorkspace workspace;
    LogStore logStore{folder / "home"};
    // A mount path with blanks reaches each tool as one argument.
    fs::path mountPath = folder / "Volumes/QUARN Tessel Data";
    fs::path iconPath = mountPath / ".VolumeIcon.icns";
    VolumeIconToolPaths tools{folder / "SetFile", folder / "touch"};
    // Built before the constructor body writes the scripts, so the service receives paths at which
    // no tool exists yet.
    BlessService service{workspace, SysCmdUtility(), tools, mainThreadLog(logStore)};
};

TEST_F(BlessServiceTest, volumeWithoutIconFileIsSkipped)
{
    EXPECT_THAT(applyAndLog(), ElementsAre("[DEBUG] No .VolumeIcon.icns on QUARN Tessel Data volume — skipping"));
    EXPECT_THAT(workspace.setIconCalls, IsEmpty());
    EXPECT_EQ(calls(), "");
}

TEST_F(BlessServiceTest, iconAcceptedByTheWorkspaceRunsNoTool)
{
    addIconFile();

    EXPECT_THAT(applyAndLog(), ElementsAre("[INFO] Volume icon applied to QUARN Tessel Data via NSWorkspace"));
    EXPECT_THAT(workspace.setIconCalls, ElementsAre(std::pair(iconPath, mountPath)));
    EXPECT_EQ(calls(), "");
}

// An unreadable image is no refusal: the workspace is not asked, no warning is logged, and the
// success line ends in "via SetFile" without the word "fallback".
TEST_F(BlessServiceTest, iconThatIsNoImageGoesStraightToSetFileAndTouch)
{
    addIconFile();
    workspace.readable = false;

    EXPECT_THAT(applyAndLog(), ElementsAre("[INFO] Volume icon applied to QUARN Tessel Data via SetFile"));
    EXPECT_THAT(workspace.setIconCalls, IsEmpty());
    EXPECT_EQ(calls(), "SetFile\n-a\nC\n" + mountPath.string() + "\ntouch\n" + iconPath.string() + "\n");
}

TEST_F(BlessServiceTest, refusalOfTheWorkspaceFallsBackToSetFile)
{
    addIconFile();
    workspace.accepts = false;

    EXPECT_THAT(applyAndLog(),
        ElementsAre("[WARNING] NSWorkspace.setIcon returned false for QUARN Tessel Data, falling back to SetFile",
            "[INFO] Volume icon applied to QUARN Tessel Data via SetFile fallback"));
    // SetFile works on the volume's folder, touch on the icon file inside it, in this order.
    EXPECT_EQ(calls(), "SetFile\n-a\nC\n" + mountPath.string() + "\ntouch\n" + iconPath.string() + "\n");
}

TEST_F(BlessServiceTest, failingSetFileIsAWarningAndSkipsTouch)
{
    addIconFile();
    workspace.accepts = false;
    // Exit status 3 and the script's error text both return in the warning expected below.
    writeTool(tools.setFile, "SetFile", 3);

    EXPECT_THAT(applyAndLog(),
        ElementsAre("[WARNING] NSWorkspace.setIcon returned false for QUARN Tessel Data, falling back to SetFile",
            "[WARNING] Failed to set volume icon attribute for QUARN Tessel Data: "
            "Command failed with exit code 3: cannot set attribute"));
    EXPECT_EQ(calls(), "SetFile\n-a\nC\n" + mountPath.string() + "\n");
}

// By the time touch runs, SetFile has set the attribute, so the success line is still logged.
TEST_F(BlessServiceTest, failingTouchIsSilent)
{
    addIconFile();
    workspace.readable = false;
    writeTool(tools.touch, "touch", 1);

    EXPECT_THAT(applyAndLog(), ElementsAre("[INFO] Volume icon applied to QUARN Tessel Data via SetFile"));
}

} // namespace
} // namespace quarn::updater
