#include "designkit/QuarnDesignKit.h"
#include "designkit/Theme/Bundle.h"
#include "designkit/tests/KitTestSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace quarn::kit {
namespace {

namespace fs = std::filesystem;

struct LookupCase {
    const char* name;
    std::vector<bool> holdsBundle;   // per candidate a, b, c
    std::vector<bool> absent;        // candidate the platform did not supply
    std::optional<int> expected;     // which candidate's bundle is taken
};

class BundleLookupOrder : public ::testing::TestWithParam<LookupCase> {};

TEST_P(BundleLookupOrder, TakesTheFirstCandidateThatHoldsTheBundle)
{
    const LookupCase& testCase = GetParam();
    quarn::testing::TemporaryDirectory directory;
    BundleCandidates candidates;
    for (int index = 0; index < 3; ++index) {
        const fs::path folder = directory / ("candidate" + std::to_string(index));
        fs::create_directories(folder);
        if (testCase.holdsBundle[index])
            fs::create_directories(folder / "QuarnDesignKit_QuarnDesignKit.bundle");
        candidates.push_back(testCase.absent[index] ? std::nullopt : std::optional<fs::path>(folder));
    }

    const std::optional<Bundle> found = findBundle(kitBundleName, candidates);

    if (!testCase.expected) {
        EXPECT_FALSE(found.has_value());
        return;
    }
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->bundleURL(),
              directory / ("candidate" + std::to_string(*testCase.expected)) / "QuarnDesignKit_QuarnDesignKit.bundle");
}

INSTANTIATE_TEST_SUITE_P(
    Candidates, BundleLookupOrder,
    ::testing::Values(LookupCase{"allHoldIt", {true, true, true}, {false, false, false}, 0},
                      LookupCase{"besideTheCode", {false, true, true}, {false, false, false}, 1},
                      LookupCase{"onlyTheMainBundleFolder", {false, false, true}, {false, false, false}, 2},
                      LookupCase{"absentFirstCandidateIsSkipped", {true, true, false}, {true, false, false}, 1},
                      LookupCase{"noneHoldsIt", {false, false, false}, {false, false, false}, std::nullopt},
                      LookupCase{"allAbsent", {true, true, true}, {true, true, true}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BundleLookup, AFileWithTheBundleNameIsNotABundle)
{
    quarn::testing::TemporaryDirectory directory;
    test::writeFile(directory / "QuarnDesignKit_QuarnDesignKit.bundle", "not a folder");
    EXPECT_FALSE(findBundle(kitBundleName, {directory.path()}).has_value());
}

TEST(BundleLookupDeathTest, MissingKitBundleStopsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    quarn::testing::TemporaryDirectory directory;
    EXPECT_DEATH(findKitBundle({std::nullopt, directory.path(), directory.path()}),
                 "unable to find bundle named QuarnDesignKit_QuarnDesignKit");
}

TEST(Bundle, ApplicationKeepsItsResourcesInContents)
{
    const fs::path program = fs::path("/apps/Tool.app/Contents/MacOS/Tool");
    const Bundle application = Bundle::containing(program);
    EXPECT_EQ(application.bundleURL(), fs::path("/apps/Tool.app"));
    EXPECT_EQ(application.resourceURL(), fs::path("/apps/Tool.app/Contents/Resources"));

    const Bundle plain = Bundle::containing("/opt/tools/tool");
    EXPECT_EQ(plain.bundleURL(), fs::path("/opt/tools"));
    EXPECT_EQ(plain.resourceURL(), fs::path("/opt/tools"));
}

TEST(Bundle, FindsResourcesAtTheTopLevelOfItsResourceFolder)
{
    test::ScratchBundle scratch;
    scratch.add("Contents/Resources/Face.ttf", "x");
    scratch.add("Contents/Resources/Nested/Deep.ttf", "x");
    const Bundle bundle = scratch.bundle();

    EXPECT_EQ(bundle.url("Face", "ttf"), scratch.root() / "Contents/Resources/Face.ttf");
    EXPECT_FALSE(bundle.url("Face", "otf").has_value());
    EXPECT_FALSE(bundle.url("Deep", "ttf").has_value());
    EXPECT_FALSE(bundle.url("", "ttf").has_value());
}

TEST(Bundle, MainBundleIsTheFolderOfThisTestProgram)
{
    const fs::path program = fs::canonical(QCoreApplication::applicationFilePath().toStdString());
    EXPECT_EQ(Bundle::main().bundleURL(), program.parent_path());
    EXPECT_EQ(kitBundleCandidates().front(), Bundle::main().resourceURL());
}

TEST(Bundle, KitBundleIsFoundOnceBesideTheProgram)
{
    const Bundle& module = Bundle::module();
    EXPECT_EQ(&module, &Bundle::module());
    EXPECT_EQ(&module, &QuarnDesignKit::bundle());
    EXPECT_EQ(module.bundleURL(), *Bundle::main().resourceURL() / "QuarnDesignKit_QuarnDesignKit.bundle");
    EXPECT_TRUE(module.url("Poppins-Regular", "ttf").has_value());
}

} // namespace
} // namespace quarn::kit
