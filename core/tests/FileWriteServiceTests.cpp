/*
 * Checks that text lands in a file named from a base name and an extension, that a refused name or
 * failed write leaves nothing new behind, and that a writer dropped before its commit keeps the
 * old content. Tests that write use a temporary folder of their own and then read the disk back,
 * comparing contents and sorted names, so a leftover temporary file shows up as an extra name.
 */
#include "core/Services/FileWriteService.h"
#include "core/Utils/AtomicFileWriter.h"
#include "testing/FileContent.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>

namespace quarn {
namespace {

namespace fs = std::filesystem;
using namespace quarn::testing;

// Lists direct entries only, folders included. Directory iteration has no defined order, so
// sorting is what makes the result comparable with an expected list.
std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class FileWriteServiceTest : public ::testing::Test {
protected:
    TemporaryDirectory folder;
    FileWriteService writer;
};

TEST_F(FileWriteServiceTest, CreatesTheMissingFolderAndWritesTheTextUnchanged)
{
    const fs::path target = folder / "a" / "b";
    const fs::path file = writer.writeFile("notes", SupportedFileExtensions::txt, "x", target);
    EXPECT_EQ(file, target / "notes.txt");
    EXPECT_EQ(contentOf(file), "x");
    EXPECT_EQ(namesIn(target), std::vector<std::string>{"notes.txt"}) << "no temporary file stays behind";
}

TEST_F(FileWriteServiceTest, KeepsBytesAndTheUntrimmedNameAndReplacesAnEarlierFile)
{
    // The explicit length carries the string past its zero byte; built from the literal alone, it
    // would end after the first three bytes.
    const std::string bytes("\xEF\xBB\xBF\0binary\r\n", 11);
    const fs::path file = writer.writeFile(" report", SupportedFileExtensions::csv, bytes, folder.path());
    EXPECT_EQ(file.filename(), " report.csv");
    EXPECT_EQ(contentOf(file), bytes);

    // The second text is shorter than the first, so an overwrite that kept the old tail would fail
    // the comparison.
    writer.writeFile(" report", SupportedFileExtensions::csv, "second", folder.path());
    EXPECT_EQ(contentOf(file), "second");
}

TEST_F(FileWriteServiceTest, ABlankNameIsRefusedBeforeAnythingIsCreated)
{
    for (const std::string name : {"", "   ", " \n\t"}) {
        try {
            writer.writeFile(name, SupportedFileExtensions::txt, "x", folder / "never");
            // Records the failure without leaving the test, so the remaining names are still
            // tried.
            ADD_FAILURE() << "accepted the name '" << name << "'";
        } catch (const FileWriterError& error) {
            EXPECT_EQ(error.errorCase(), FileWriterError::Case::invalidFilename);
            EXPECT_STREQ(error.what(), "The filename provided is invalid.");
        }
    }
    // Checked once after the loop: a folder created for any of the three names would still be
    // there.
    EXPECT_FALSE(fs::exists(folder / "never"));
}

TEST_F(FileWriteServiceTest, AFolderThatIsAFileFailsTheWriteNotTheFolderStep)
{
    // The target folder's path exists but is a plain file, and the error expected is the write's,
    // not the directory creation's.
    putFile(folder / "plain", "old");
    try {
        writer.writeFile("notes", SupportedFileExtensions::txt, "x", folder / "plain");
        FAIL() << "wrote below a file";
    } catch (const FileWriterError& error) {
        EXPECT_EQ(error.errorCase(), FileWriterError::Case::failedToWriteFile);
        EXPECT_TRUE(std::string(error.what()).starts_with("Failed to write file: ")) << error.what();
    }
    EXPECT_EQ(contentOf(folder / "plain"), "old");
}

TEST_F(FileWriteServiceTest, AFailedWriteLeavesNoPartialFile)
{
    // The target name is taken by a folder, so the final rename fails after the bytes were written.
    fs::create_directory(folder / "notes.txt");
    EXPECT_THROW(writer.writeFile("notes", SupportedFileExtensions::txt, "x", folder.path()), FileWriterError);
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"notes.txt"});
    // The list of names cannot tell a file from a folder, so this confirms that the folder was not
    // replaced.
    EXPECT_TRUE(fs::is_directory(folder / "notes.txt"));
}

TEST(FileWriterErrorTest, DescriptionsCarryTheUnderlyingError)
{
    const auto underlying = std::make_exception_ptr(std::runtime_error("D"));
    EXPECT_STREQ(FileWriterError::failedToWriteFile(underlying).what(), "Failed to write file: D");
    EXPECT_STREQ(FileWriterError::failedToCreateDirectory(underlying).what(), "Failed to create output directory: D");
    // Equal exception pointers refer to the same exception object, so the original can be
    // rethrown, not just its text.
    EXPECT_EQ(FileWriterError::failedToWriteFile(underlying).underlying(), underlying);
}

TEST(AtomicFileWriterTest, ADroppedWriterLeavesTheOldContent)
{
    TemporaryDirectory folder;
    writeFileAtomically(folder / "file", "old");
    {
        // The inner block destroys the writer before the checks below; nothing has committed it by
        // then.
        AtomicFileWriter writer(folder / "file");
        writer.write("new, never committed");
    }
    EXPECT_EQ(contentOf(folder / "file"), "old");
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"file"});
}

// The temporary name beside a destination must not push a name the file
// system holds past its limit: every length up to the limit is written, in
// one-byte and in two-byte characters, and nothing else is left behind.
TEST(AtomicFileWriterTest, EveryNameTheFileSystemHoldsIsWritten)
{
    TemporaryDirectory folder;
    const std::size_t limit = longestFileName(folder.path());
    std::vector<std::string> names;
    // With a limit of 255 these are 225, 235, 245, 254 and 255 bytes, closing in on the limit. The
    // subtraction is unsigned, so the limit must be at least 30.
    for (const std::size_t length : {limit - 30, limit - 20, limit - 10, limit - 1, limit})
        names.push_back(std::string(length, 'a'));
    std::string accented;
    // Adds whole two-byte characters only: with a limit of 255 it stops at 254 bytes.
    while (accented.size() + 2 <= limit)
        accented += "é";
    names.push_back(accented);
    // Swaps the last whole character for one byte, giving 253 bytes in that example, so the
    // two-byte characters are also tried with an ASCII ending.
    names.push_back(accented.substr(0, accented.size() - 2) + "x");
    for (const auto& name : names) {
        ASSERT_NO_THROW(writeFileAtomically(folder / name, "content")) << name.size() << " bytes";
        EXPECT_EQ(contentOf(folder / name), "content") << name.size() << " bytes";
        EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{name});
        // Clears the folder so that the next round's list again holds just one name.
        fs::remove(folder / name);
    }
    EXPECT_THROW(writeFileAtomically(folder / std::string(limit + 1, 'a'), "content"), fs::filesystem_error);
    EXPECT_TRUE(namesIn(folder.path()).empty());
}

TEST(AtomicFileWriterTest, PrefixesEndOnACharacterBoundary)
{
    // A limit beyond the text returns it whole; one that falls inside a character drops that
    // character, as 2 does in the three-byte "aé".
    EXPECT_EQ(utf8Prefix("abc", 5), "abc");
    EXPECT_EQ(utf8Prefix("abc", 2), "ab");
    EXPECT_EQ(utf8Prefix("aé", 2), "a");  // é is two bytes
    EXPECT_EQ(utf8Prefix("a€b", 3), "a"); // € is three
    EXPECT_EQ(utf8Prefix("a€b", 4), "a€");
    EXPECT_EQ(utf8Prefix("é", 0), "");
}

} // namespace
} // namespace quarn
