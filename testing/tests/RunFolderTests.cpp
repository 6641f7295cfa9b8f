#include "testing/RunFolder.h"

#include "testing/AnotherAccount.h"
#include "testing/FileContent.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <functional>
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

// The folder of a run that ended without removing it, as a killed run leaves
// it: its mark unlocked.
fs::path leaveEndedRunsFolder(const fs::path& folder)
{
    putFile(folder / ".quarn-run", "");
    putFile(folder / "josé" / "mac" / "disk.img", "the drive");
    return folder;
}

// The system's temporary folder and a folder beside it.
class RunFolderTest : public ::testing::Test {
protected:
    TemporaryDirectory root;
    const fs::path temporary = root / "temporary";
    const fs::path elsewhere = root / "elsewhere";
};

// The folder of a run that is gone goes when a run starts, with all it held:
// a read-only folder's files too, and a link, never what the link leads to.
// The new run's own folder is the temporary folder while the run lives and
// goes with it.
TEST_F(RunFolderTest, ARunRemovesTheFolderOfARunThatEndedWithoutRemovingItAndItsOwn)
{
    const fs::path ended = leaveEndedRunsFolder(temporary / "quarn-run-Ab12Cd");
    putFile(ended / "read-only" / "kept.json", "{}");
    fs::permissions(ended / "read-only", fs::perms(0555));
    putFile(elsewhere / "documents" / "report.pdf", "the report");
    fs::create_directory_symlink(elsewhere / "documents", ended / "documents");
    const auto documentsBefore = folderContents(elsewhere);

    const TemporaryFolderAt system(temporary);
    fs::path own;
    {
        const RunFolder run;
        own = run.path();
        EXPECT_FALSE(fs::exists(fs::symlink_status(ended)));
        EXPECT_EQ(own.parent_path(), temporary);
        EXPECT_EQ(fs::temp_directory_path(), own);
        EXPECT_TRUE(fs::is_directory(own));
        putFile(own / "left" / "by a test", "content");
    }
    EXPECT_FALSE(fs::exists(own));
    EXPECT_EQ(fs::temp_directory_path(), temporary);
    EXPECT_EQ(folderContents(elsewhere), documentsBefore);
}

// CTest runs shards of one program side by side: the folder of a run still
// going stays whatever starts beside it.
TEST_F(RunFolderTest, ARunLeavesTheFolderOfARunStillGoing)
{
    fs::create_directories(temporary);
    const TemporaryFolderAt system(temporary);
    const RunFolder going;
    putFile(going.path() / "josé" / "mac" / "disk.img", "the drive");
    const auto before = folderContents(going.path());
    {
        // The running one made its own folder the temporary folder.
        const TemporaryFolderAt same(temporary);
        const RunFolder beside;
        EXPECT_NE(beside.path(), going.path());
    }
    EXPECT_EQ(folderContents(going.path()), before);
}

// What is not the folder of one of our runs stays, whatever its name.
struct NotARunFolder {
    const char* name;
    // Makes it in the temporary folder, with `elsewhere` beside it; the folder
    // whose content must stay as it is.
    std::function<fs::path(const fs::path& temporary, const fs::path& elsewhere)> make;
    bool needsTheSuperUser = false;
    friend void PrintTo(const NotARunFolder& planted, std::ostream* out) { *out << planted.name; }
};

class RunFolderLeaves : public RunFolderTest, public ::testing::WithParamInterface<NotARunFolder> {};

TEST_P(RunFolderLeaves, WhatIsNotTheFolderOfARunOfOurs)
{
    if (GetParam().needsTheSuperUser && ::geteuid() != 0)
        GTEST_SKIP() << "only the super-user can give a folder to another account";
    const fs::path kept = GetParam().make(temporary, elsewhere);
    const auto before = folderContents(kept);
    ASSERT_FALSE(before.empty());

    {
        const TemporaryFolderAt system(temporary);
        const RunFolder run;
    }

    EXPECT_EQ(folderContents(kept), before);
}

INSTANTIATE_TEST_SUITE_P(
    Planted, RunFolderLeaves,
    ::testing::Values(
        NotARunFolder{"ANameOfTheShapeWithoutTheMark",
                      [](const fs::path& temporary, const fs::path&) {
                          putFile(temporary / "quarn-run-Ab12Cd" / "report.pdf", "the report");
                          return temporary;
                      }},
        NotARunFolder{"ALongerNameWithTheMark",
                      [](const fs::path& temporary, const fs::path&) {
                          leaveEndedRunsFolder(temporary / "quarn-run-Ab12Cde");
                          return temporary;
                      }},
        NotARunFolder{"ATestFolderWithTheMark",
                      [](const fs::path& temporary, const fs::path&) {
                          leaveEndedRunsFolder(temporary / "quarn-test-Ab12Cd");
                          return temporary;
                      }},
        NotARunFolder{"AMarkThatIsALink",
                      [](const fs::path& temporary, const fs::path& elsewhere) {
                          putFile(elsewhere / "mark", "");
                          putFile(temporary / "quarn-run-Ab12Cd" / "report.pdf", "the report");
                          fs::create_symlink(elsewhere / "mark", temporary / "quarn-run-Ab12Cd" / ".quarn-run");
                          return temporary;
                      }},
        NotARunFolder{"ALinkOfTheShapeToAnEndedRunsFolder",
                      [](const fs::path& temporary, const fs::path& elsewhere) {
                          leaveEndedRunsFolder(elsewhere / "run");
                          fs::create_directories(temporary);
                          fs::create_directory_symlink(elsewhere / "run", temporary / "quarn-run-Ab12Cd");
                          return elsewhere.parent_path();
                      }},
        NotARunFolder{"AnotherAccountsFolderWithOurMark", [](const fs::path& temporary, const fs::path&) {
                          const fs::path folder = leaveEndedRunsFolder(temporary / "quarn-run-Ab12Cd");
                          EXPECT_EQ(::lchown(folder.c_str(), anotherAccount, anotherAccount), 0);
                          return temporary;
                      },
                      true},
        NotARunFolder{"OurFolderWithAnotherAccountsMark", [](const fs::path& temporary, const fs::path&) {
                          const fs::path mark = leaveEndedRunsFolder(temporary / "quarn-run-Ab12Cd") / ".quarn-run";
                          EXPECT_EQ(::lchown(mark.c_str(), anotherAccount, anotherAccount), 0);
                          return temporary;
                      },
                      true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quarn::testing
