#include "testing/FatMount.h"

#include "testing/FileContent.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <string>

namespace quarn::testing {
namespace {

namespace fs = std::filesystem;

// Where the account may mount one, the disk is FAT's: a name written in one
// case is found in another, and what is written lands in the image, not in
// the folder it was mounted on.
TEST(FatMount, IsAFatDiskWhereOneIsMounted)
{
    const TemporaryDirectory folder;
    {
        const FatMount fat(folder.path());
        if (!fat.mounted())
            GTEST_SKIP() << fat.why();
        putFile(fat.path() / "Report.TXT", "found\n");
        EXPECT_EQ(contentOf(fat.path() / "report.txt"), "found\n");
    }
    EXPECT_TRUE(fs::is_empty(folder / "fat")) << "written into the folder, not onto the FAT disk";
}

struct Mounter {
    const char* name;
    const char* program;
    int status;
    friend void PrintTo(const Mounter& mounter, std::ostream* out) { *out << mounter.name; }
};

class MountingNothing : public ::testing::TestWithParam<Mounter> {};

// A mounter that mounted nothing, whatever it ended with (fusefat ends with 0
// when it cannot open /dev/fuse), leaves no mount: the disk is not taken for
// one, and why() says so, naming the folder.
TEST_P(MountingNothing, IsNoMount)
{
    const TemporaryDirectory folder;
    const FatMount fat(folder.path(), {.mounter = GetParam().program});
    EXPECT_FALSE(fat.mounted());
    EXPECT_EQ(fat.why(), "no FUSE mount is possible here: " + fs::path(GetParam().program).filename().string()
                             + " ended with " + std::to_string(GetParam().status) + " and mounted nothing at "
                             + (folder / "fat").string());
}

INSTANTIATE_TEST_SUITE_P(Mounters, MountingNothing,
                         ::testing::Values(Mounter{"EndingWith0", "/bin/true", 0},
                                           Mounter{"EndingWith1", "/bin/false", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quarn::testing
