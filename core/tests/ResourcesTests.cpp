/*
 * Checks how bundles are located and read, and the exact text of dates and report sections. The
 * bundle tests build small application folders in a temporary directory, so they depend on folder
 * layout and not on an installed application. The module bundle is the exception: it has to lie
 * beside the test program.
 */
#include "core/Utils/Bundle.h"
#include "core/Utils/QuarnConstants.h"
#include "core/Utils/ReportContent.h"

#include "core/Extensions/DateExtensions.h"
#include "core/tests/DateTestSupport.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using namespace quarn;

namespace {

TEST(Bundle, ModuleIsFoundBesideTheTestProgram)
{
    const Bundle& module = Bundle::module();
    EXPECT_EQ(module.bundlePath().filename(), "QuarnCore_QuarnCore.bundle");
    EXPECT_TRUE(module.pathForResource("Info.plist").has_value());
    // Equal addresses show that every call returns the same object.
    EXPECT_EQ(&module, &Bundle::module());
}

TEST(Bundle, ApplicationResourcesComeBeforeTheApplicationFolder)
{
    quarn::testing::TemporaryDirectory temporary;
    const fs::path app = temporary / "QUARN VESK Updater.app";
    const fs::path executable = app / "Contents/MacOS/QUARN VESK Updater";
    fs::create_directories(executable.parent_path());
    fs::create_directories(app / "Contents/Resources/QuarnCore_QuarnCore.bundle");
    fs::create_directories(app / "QuarnCore_QuarnCore.bundle");

    const Bundle main = Bundle::enclosing(executable);
    EXPECT_EQ(main.bundlePath(), app);
    // Both folders hold a bundle of this name, so only the order of the list decides which is
    // found.
    const auto found = Bundle::find("QuarnCore_QuarnCore.bundle", {main.resourcePath(), main.bundlePath()});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->bundlePath(), app / "Contents/Resources/QuarnCore_QuarnCore.bundle");

    // With the first match gone, the search falls through to the application folder.
    fs::remove_all(app / "Contents/Resources/QuarnCore_QuarnCore.bundle");
    EXPECT_EQ(Bundle::find("QuarnCore_QuarnCore.bundle", {main.resourcePath(), main.bundlePath()})->bundlePath(),
              app / "QuarnCore_QuarnCore.bundle");
    EXPECT_FALSE(Bundle::find("Other.bundle", {main.resourcePath(), main.bundlePath()}));
}

TEST(Bundle, ReadsItsIdentifierFromItsInfoPlist)
{
    quarn::testing::TemporaryDirectory temporary;
    const fs::path app = temporary / "Viewer.app";
    fs::create_directories(app / "Contents");
    std::ofstream(app / "Contents/Info.plist") << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>CFBundleIdentifier</key><string>com.quarn.viewer</string></dict></plist>)";
    EXPECT_EQ(Bundle::at(app)->bundleIdentifier(), "com.quarn.viewer");

    EXPECT_EQ(Bundle::module().bundleIdentifier().has_value(), true);
    // A folder without an Info.plist still opens as a bundle, but has no identifier.
    EXPECT_EQ(Bundle::at(temporary.path())->bundleIdentifier(), std::nullopt);
}

TEST(Bundle, ACommandLineToolIsItsOwnFolder)
{
    // No application folder encloses this path, so the executable's own folder serves as both
    // bundle and resource folder.
    const Bundle tool = Bundle::enclosing("/opt/tools/bin/tool");
    EXPECT_EQ(tool.bundlePath(), "/opt/tools/bin");
    EXPECT_EQ(tool.resourcePath(), "/opt/tools/bin");
}

TEST(QuarnConstants, DatabaseDateFormatKeepsMilliseconds)
{
    EXPECT_EQ(formatted(test::utcDate(2024, 3, 5, 9, 7, 3, 250), QuarnConstants::databaseDateFormat, TimeZone::utc()),
              "2024-03-05 09:07:03.250");
    EXPECT_EQ(QuarnConstants::dateKeywords.front(), "file created");
    EXPECT_EQ(QuarnConstants::timestamspTypes[4].first, "DA");
}

TEST(ReportContent, AlignsKeysFiveBlanksPastTheLongest)
{
    // The longest key has 11 letters, so the colon follows column 11 + 5 = 16 and "Agency" gets 10
    // blanks.
    EXPECT_EQ(ReportContent::formattedSection("Case Information", {{"Case Number", "42"}, {"Agency", "North"}}),
              "Case Information:\n"
              "    Case Number     : 42\n"
              "    Agency          : North\n");
    EXPECT_EQ(ReportContent::formattedSection("A", {{"A", "1"}, {"Long key", "2"}}),
              "A:\n    A            : 1\n    Long key     : 2\n");
    // A section without entries keeps its heading, followed by one blank line.
    EXPECT_EQ(ReportContent::formattedSection("Empty", {}), "Empty:\n\n");
    // The key is one letter but two bytes in UTF-8, and still gets five blanks.
    EXPECT_EQ(ReportContent::formattedSection("T", {{"é", "x"}}), "T:\n    é     : x\n");
}

} // namespace
