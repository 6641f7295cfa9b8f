#include "testing/TestRunFolder.h"

#include "core/tests/StoppedRunFolder.h"
#include "testing/FileContent.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace quarn::testing {
namespace {

namespace fs = std::filesystem;

// The system's temporary folder is `folder` while this lives.
class TemporaryFolderAt {
public:
    explicit TemporaryFolderAt(const fs::path& folder)
    {
        if (const char* value = std::getenv("TMPDIR"))
            previous_ = value;
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TemporaryFolderAt()
    {
        if (previous_)
            ::setenv("TMPDIR", previous_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

private:
    std::optional<std::string> previous_;
};

class TestRunFolderTest : public ::testing::Test {
protected:
    TemporaryDirectory root;
    const fs::path temporary = root / "temporary";
    const fs::path elsewhere = root / "elsewhere";
};

// The folder of a test program's run that was killed goes when a run starts,
// with all it held: a link in it, never what the link leads to. The new run's
// folder is the temporary folder while the run lives and goes with it.
TEST_F(TestRunFolderTest, ARunRemovesTheFolderOfAKilledRunAndItsOwn)
{
    fs::create_directories(temporary);
    const fs::path killed = leaveStoppedRunFolder(temporary, "quarn-run-");
    putFile(elsewhere / "documents" / "report.pdf", "the report");
    fs::create_directory_symlink(elsewhere / "documents", killed / "documents");
    const auto documentsBefore = folderContents(elsewhere);

    const TemporaryFolderAt system(temporary);
    fs::path own;
    {
        const TestRunFolder run;
        own = run.path();
        EXPECT_FALSE(fs::exists(fs::symlink_status(killed)));
        EXPECT_EQ(own.parent_path(), temporary);
        EXPECT_EQ(fs::temp_directory_path(), own);
        putFile(own / "left" / "by a test", "content");
    }
    EXPECT_FALSE(fs::exists(own));
    EXPECT_EQ(fs::temp_directory_path(), temporary);
    EXPECT_EQ(folderContents(elsewhere), documentsBefore);
}

// CTest runs shards of one program side by side: the folder of a run still
// going stays whatever starts beside it. So do the run folders of the tests'
// own temporary folders and of the core's private copies, killed or not: a
// test program's run removes only what a test program's run left.
TEST_F(TestRunFolderTest, ARunLeavesTheFolderOfARunStillGoingAndOtherRunFolders)
{
    fs::create_directories(temporary);
    const fs::path testsFolder = leaveStoppedRunFolder(temporary, "quarn-test-");
    const fs::path privateCopy = leaveStoppedRunFolder(temporary, "quarn-evidence-");
    const TemporaryFolderAt system(temporary);
    const TestRunFolder going;
    putFile(going.path() / "josé" / "mac" / "disk.img", "the drive");
    const auto before = folderContents(temporary);
    {
        // The run going made its own folder the temporary folder.
        const TemporaryFolderAt same(temporary);
        const TestRunFolder beside;
    }
    EXPECT_EQ(folderContents(temporary), before);
    EXPECT_TRUE(fs::exists(testsFolder));
    EXPECT_TRUE(fs::exists(privateCopy));
}

} // namespace
} // namespace quarn::testing
