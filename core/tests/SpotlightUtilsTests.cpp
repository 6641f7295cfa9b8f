#include "core/Utils/SpotlightUtils.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

namespace quarn {
namespace {

namespace fs = std::filesystem;
using quarn::testing::TemporaryDirectory;

// A stand-in for mdutil made of a shell script body.
fs::path writeTool(const TemporaryDirectory& folder, const std::string& body)
{
    const auto tool = folder / "mdutil";
    std::ofstream(tool, std::ios::trunc) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(tool, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    return tool;
}

bool answerOf(const fs::path& tool, const std::string& volume)
{
    auto answer = SpotlightUtils(tool).isEnabled(volume);
    EXPECT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready) << volume;
    return answer.get();
}

TEST(SpotlightUtilsTest, ReadsTheWholeOutputOfBothStreamsWhateverTheExitStatus)
{
    struct Case {
        const char* body;
        bool enabled;
    };
    const Case cases[] = {
        {R"(printf '%s:\n\tIndexing enabled.\n' "$2")", true},
        {R"(echo "Indexing enabled." >&2; exit 1)", true},
        {R"(echo "$2:"; echo "Indexing enabled." >&2; exit 3)", true},
        {R"(printf '%s:\n\tIndexing disabled.\n' "$2")", false},
        {R"(echo "indexing enabled.")", false},
        {R"(echo "Indexing  enabled.")", false},
        {R"(echo "Error: unknown indexing state." >&2; exit 1)", false},
        {R"(exit 0)", false},
        // Output that is not UTF-8 counts as no text at all.
        {R"(printf '\377\376 Indexing enabled.\n')", false},
        // Large output on one stream does not hold up the other.
        {R"(head -c 1048576 /dev/zero | tr '\0' 'x'; echo "Indexing enabled." >&2)", true},
    };
    TemporaryDirectory folder;
    for (const auto& [body, enabled] : cases)
        EXPECT_EQ(answerOf(writeTool(folder, body), "/Volumes/LIVE"), enabled) << body;
}

TEST(SpotlightUtilsTest, PassesTheStatusFlagAndTheVolumeAsTwoPlainArguments)
{
    TemporaryDirectory folder;
    const auto tool = writeTool(folder, R"([ $# -eq 2 ] && [ "$1" = "-s" ] && [ "$2" = "$EXPECTED" ] && echo "Indexing enabled.")");
    for (const std::string volume : {"/", "/Volumes/QUARN VESK", "/Volumes/it's; rm -rf x", "/Volumes/$(id)"}) {
        ::setenv("EXPECTED", volume.c_str(), 1);
        EXPECT_TRUE(answerOf(tool, volume)) << volume;
    }
    ::unsetenv("EXPECTED");
}

TEST(SpotlightUtilsTest, AToolThatCannotBeStartedGivesFalseAndAPlainLine)
{
    TemporaryDirectory folder;
    const auto notExecutable = folder / "mdutil-plain";
    std::ofstream(notExecutable) << "#!/bin/sh\necho 'Indexing enabled.'\n";
    fs::permissions(notExecutable, fs::perms::owner_read | fs::perms::owner_write);

    for (const auto& tool : {folder / "missing/mdutil", notExecutable}) {
        ::testing::internal::CaptureStdout();
        const bool enabled = answerOf(tool, "/");
        const std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_FALSE(enabled) << tool;
        EXPECT_EQ(printed.rfind("⚠️ Failed to run mdutil: ", 0), 0u) << printed;
        EXPECT_EQ(printed.back(), '\n') << printed;
    }
}

} // namespace
} // namespace quarn
