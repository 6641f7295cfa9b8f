#include "core/Services/FileWriteService.h"
#include "core/Utils/AtomicFileWriter.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace quarn {
namespace {

namespace fs = std::filesystem;
using quarn::testing::TemporaryDirectory;

std::string contentOf(const fs::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    std::stringstream content;
    content << stream.rdbuf();
    return content.str();
}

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
    const std::string bytes("\xEF\xBB\xBF\0binary\r\n", 11);
    const fs::path file = writer.writeFile(" report", SupportedFileExtensions::csv, bytes, folder.path());
    EXPECT_EQ(file.filename(), " report.csv");
    EXPECT_EQ(contentOf(file), bytes);

    writer.writeFile(" report", SupportedFileExtensions::csv, "second", folder.path());
    EXPECT_EQ(contentOf(file), "second");
}

TEST_F(FileWriteServiceTest, ABlankNameIsRefusedBeforeAnythingIsCreated)
{
    for (const std::string name : {"", "   ", " \n\t"}) {
        try {
            writer.writeFile(name, SupportedFileExtensions::txt, "x", folder / "never");
            ADD_FAILURE() << "accepted the name '" << name << "'";
        } catch (const FileWriterError& error) {
            EXPECT_EQ(error.errorCase(), FileWriterError::Case::invalidFilename);
            EXPECT_STREQ(error.what(), "The filename provided is invalid.");
        }
    }
    EXPECT_FALSE(fs::exists(folder / "never"));
}

TEST_F(FileWriteServiceTest, AFolderThatIsAFileFailsTheWriteNotTheFolderStep)
{
    std::ofstream(folder / "plain") << "old";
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
    EXPECT_TRUE(fs::is_directory(folder / "notes.txt"));
}

TEST(FileWriterErrorTest, DescriptionsCarryTheUnderlyingError)
{
    const auto underlying = std::make_exception_ptr(std::runtime_error("D"));
    EXPECT_STREQ(FileWriterError::failedToWriteFile(underlying).what(), "Failed to write file: D");
    EXPECT_STREQ(FileWriterError::failedToCreateDirectory(underlying).what(), "Failed to create output directory: D");
    EXPECT_EQ(FileWriterError::failedToWriteFile(underlying).underlying(), underlying);
}

TEST(AtomicFileWriterTest, ADroppedWriterLeavesTheOldContent)
{
    TemporaryDirectory folder;
    writeFileAtomically(folder / "file", "old");
    {
        AtomicFileWriter writer(folder / "file");
        writer.write("new, never committed");
    }
    EXPECT_EQ(contentOf(folder / "file"), "old");
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"file"});
}

} // namespace
} // namespace quarn
