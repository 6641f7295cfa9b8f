/*
 * Checks the shell command that runs the copy tool: the layout of its parts, the sector count made
 * from a byte limit, and the quoting of paths. The quoting is tried on a real /bin/sh, so it is
 * judged by what the shell makes of it, not by its form.
 */
#include "image-restore/Restore/CopyCommand.h"
#include "platform/ChildProcess.h"

#include <unistd.h>

#include <gtest/gtest.h>

namespace halvex {
namespace {

TEST(CopyCommand, CommandLineWithoutLimitHasTwoSpacesBeforeTheRedirection)
{
    // The two spaces are the ones on either side of the extra conditions, which are empty here.
    EXPECT_EQ(makeCopyCommandLine("/App/Resources/dc3dd/dc3dd", "/tmp/quarn_src.dd", "/dev/disk4", ""),
              "'/App/Resources/dc3dd/dc3dd' if='/tmp/quarn_src.dd' of='/dev/disk4' bufsz=1M  2>&1");
}

TEST(CopyCommand, CommandLineWithLimitCarriesSectorsAfterTheBuffer)
{
    EXPECT_EQ(makeCopyCommandLine("/t/dc3dd", "/tmp/s", "/dev/disk4", makeDc3ddExtraConditionsFromBytes("1,048,576")),
              "'/t/dc3dd' if='/tmp/s' of='/dev/disk4' bufsz=1M ssz=512 cnt=2048 2>&1");
}

TEST(CopyCommand, ExtraConditionsCountWholeSectors)
{
    // The count is the limit divided by 512 and rounded down: 1000 and 1023 both give 1. The last
    // case is the largest signed 64-bit value, 2^63 - 1, and gives 2^54 - 1.
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases{
        {std::nullopt, ""},
        {"", ""},
        {"512", "ssz=512 cnt=1"},
        {"1000", "ssz=512 cnt=1"},
        {"1023", "ssz=512 cnt=1"},
        {"1024", "ssz=512 cnt=2"},
        {"1,048,576", "ssz=512 cnt=2048"},
        {"1073741824", "ssz=512 cnt=2097152"},
        {"9,223,372,036,854,775,807", "ssz=512 cnt=18014398509481983"},
    };
    for (const auto& [bytes, expected] : cases)
        EXPECT_EQ(makeDc3ddExtraConditionsFromBytes(bytes), expected) << bytes.value_or("(none)");
    EXPECT_THROW(makeDc3ddExtraConditionsFromBytes("ten"), std::invalid_argument);
}

TEST(CopyCommand, ByteLimitIsDigitsWithOptionalCommas)
{
    EXPECT_EQ(parseByteLimit("1,048,576"), 1048576);
    EXPECT_EQ(parseByteLimit("100"), 100);
    // The last of these is one past the largest signed 64-bit value, so overflow is refused rather
    // than wrapped or capped.
    for (const char* refused : {"", ",", "1e6", "+512", "-512", " 512", "512 ", "0x200", "12.0",
                                "9223372036854775808"})
        EXPECT_EQ(parseByteLimit(refused), std::nullopt) << refused;
}

std::string shellEcho(const std::string& word)
{
    using quarn::platform::ChildProcess;
    const auto shell = ChildProcess::start({"/bin/sh", "-c", "printf %s " + word}, ChildProcess::Output::pipe,
                                           ChildProcess::Output::inherit);
    if (!shell)
        return "(the shell did not start)";
    std::string output;
    // The output is read before waiting, since a child blocked on a full pipe would never exit.
    ChildProcess::readChunks(shell->outputDescriptor, [&output](std::string_view chunk) { output.append(chunk); });
    ::close(shell->outputDescriptor);
    EXPECT_EQ(ChildProcess::wait(shell->pid), 0);
    return output;
}

TEST(CopyCommand, QuotedTextReachesTheShellAsOneUnchangedWord)
{
    // Unquoted, the shell would split, expand or run parts of these, and an apostrophe would end a
    // plain single-quoted word early.
    for (const std::string text : {"/tmp/with space.dd", "/tmp/a;touch /tmp/halvex-pwned", "/tmp/it's.dd",
                                   "/tmp/$(id).dd", "/tmp/`id`.dd", "/tmp/a\"b.dd", "/tmp/back\\slash", "''",
                                   "/tmp/new\nline", "*"})
        EXPECT_EQ(shellEcho(wrapStringInQuotes(text)), text);
}

} // namespace
} // namespace halvex
