/*
 * Checks how the kit's resource bundle is located and how files are looked up in it. The lookup
 * tests build throwaway folders and pass them to findKitBundle, expecting either the first one
 * that holds the bundle or the end of the process with a fixed message. The later tests query a
 * scratch bundle, then the real one beside the running test program, which must be in place for
 * them to pass.
 */
#include "designkit/QuarnDesignKit.h"
#include "designkit/Theme/KitBundle.h"
#include "designkit/tests/KitTestSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace quarn::kit {
namespace {

namespace fs = std::filesystem;

struct LookupCase {
    const char* name;
    std::vector<bool> holdsBundle; // per candidate: main resources, beside the code, main bundle
    std::optional<int> expected;   // whose bundle is taken
};

class KitBundleLookupOrder : public ::testing::TestWithParam<LookupCase> {};

TEST_P(KitBundleLookupOrder, TakesTheFirstCandidateThatHoldsTheBundle)
{
    const LookupCase& testCase = GetParam();
    quarn::testing::TemporaryDirectory directory;
    std::vector<fs::path> candidates;
    // Three folders match the three flags a case must supply. A folder is created even when its
    // flag is false, so a miss means an absent bundle, not an absent candidate.
    for (int index = 0; index < 3; ++index) {
        const fs::path folder = directory / ("candidate" + std::to_string(index));
        fs::create_directories(folder);
        if (testCase.holdsBundle[static_cast<std::size_t>(index)])
            fs::create_directories(folder / "QuarnDesignKit_QuarnDesignKit.bundle");
        candidates.push_back(folder);
    }

    if (!testCase.expected) {
        // In this style the child process runs the test again from its top, so it builds candidate
        // folders of its own. GoogleTest restores its flags after each test, which is why the
        // other death tests set this one again.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        EXPECT_DEATH(findKitBundle(candidates), "unable to find bundle named QuarnDesignKit_QuarnDesignKit");
        return;
    }
    // For {false, true, true} folder 0 is passed over and folder 1 wins, although folder 2 holds a
    // bundle too.
    EXPECT_EQ(findKitBundle(candidates).bundlePath(),
              directory / ("candidate" + std::to_string(*testCase.expected)) / "QuarnDesignKit_QuarnDesignKit.bundle");
}

INSTANTIATE_TEST_SUITE_P(Candidates, KitBundleLookupOrder,
                         ::testing::Values(LookupCase{"allHoldIt", {true, true, true}, 0},
                                           LookupCase{"besideTheCode", {false, true, true}, 1},
                                           LookupCase{"onlyTheMainBundleFolder", {false, false, true}, 2},
                                           LookupCase{"firstAndLast", {true, false, true}, 0},
                                           LookupCase{"noneHoldsIt", {false, false, false}, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KitBundleLookupDeathTest, NoCandidateFolderAtAllStopsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(findKitBundle({}), "unable to find bundle named QuarnDesignKit_QuarnDesignKit");
}

TEST(KitBundleLookupDeathTest, AFileWithTheBundleNameIsNotABundle)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    quarn::testing::TemporaryDirectory directory;
    // The path exists but is a plain file, so a lookup that tested only for existence would accept
    // it.
    test::writeFile(directory / "QuarnDesignKit_QuarnDesignKit.bundle", "not a folder");
    EXPECT_DEATH(findKitBundle({directory.path()}), "unable to find bundle named QuarnDesignKit_QuarnDesignKit");
}

TEST(KitBundle, ResourcesAreFilesAtTheTopOfTheResourceFolder)
{
    test::ScratchBundle scratch;
    scratch.add("Face.ttf", "x");
    scratch.add("Nested/Deep.ttf", "x");
    fs::create_directories(scratch.root() / "Folder.ttf");
    const Bundle bundle = scratch.bundle();

    EXPECT_EQ(resourceURL(bundle, "Face", "ttf"), scratch.root() / "Face.ttf");
    EXPECT_FALSE(resourceURL(bundle, "Face", "otf").has_value());
    // Deep.ttf lies one folder down, so finding it would mean the lookup searches subfolders.
    EXPECT_FALSE(resourceURL(bundle, "Deep", "ttf").has_value());
    EXPECT_FALSE(resourceURL(bundle, "Folder", "ttf").has_value());
    EXPECT_FALSE(resourceURL(bundle, "", "ttf").has_value());
}

TEST(KitBundle, FirstCandidateIsTheProgramsResourceFolder)
{
    // Resolving symbolic links first lets the path compare equal to a candidate that is given by
    // its real location.
    const fs::path program = fs::canonical(QCoreApplication::applicationFilePath().toStdString());
    ASSERT_FALSE(kitBundleCandidates().empty());
    EXPECT_EQ(kitBundleCandidates().front(), program.parent_path());
}

TEST(KitBundle, IsFoundOnceBesideTheProgram)
{
    const Bundle& bundle = kitBundle();
    // Equal addresses show that both accessors hand out one kept object rather than equal copies.
    EXPECT_EQ(&bundle, &kitBundle());
    EXPECT_EQ(&bundle, &QuarnDesignKit::bundle());
    EXPECT_EQ(bundle.bundlePath(), Bundle::main().resourcePath() / "QuarnDesignKit_QuarnDesignKit.bundle");
    EXPECT_TRUE(resourceURL(bundle, "Poppins-Regular", "ttf").has_value());
}

} // namespace
} // namespace quarn::kit
