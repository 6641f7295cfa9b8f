#include "core/Services/iOS-Services/IOSBackupExtractor.h"
#include "core/Services/iOS-Services/tests/BackupFixture.h"
#include "core/tests/TestFiles.h"
#include "testing/FatMount.h"
#include "testing/FileContent.h"
#include "testing/FileSizeLimit.h"
#include "testing/NamedPipe.h"
#include "testing/SourceDatabases.h"
#include "testing/TemporaryDirectory.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <sstream>
#include <thread>

namespace quarn {
namespace {

namespace fs = std::filesystem;
using testing::writeFile;
using testing::readFile;

// A backup folder, an output folder and, beside them, a folder standing for
// the examiner's own files that a hostile manifest must never reach.
class IOSBackupExtractorTest : public ::testing::Test {
public:
    fs::path backup() const { return root_ / "backup"; }
    fs::path output() const { return root_ / "output"; }
    fs::path outside() const { return root_ / "outside"; }

    void SetUp() override
    {
        fs::create_directories(backup());
        writeFile(outside() / "secret.txt", "examiner's own file");
    }

    void writeManifest(const std::vector<testing::ManifestRow>& rows) const { testing::writeManifest(backup(), rows); }
    void store(const std::string& fileID, const std::string& contents) const
    {
        testing::storeBackupFile(backup(), fileID, contents);
    }

protected:
    void extract()
    {
        IOSBackupExtractor(messages_).extractAllFiles(backup(), output()).get();
    }

    // Every regular file or link under the output folder, relative to it.
    std::vector<std::string> outputFiles() const
    {
        std::vector<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(output()))
            if (!entry.is_directory() || entry.is_symlink())
                files.push_back(fs::relative(entry.path(), output()).string());
        std::sort(files.begin(), files.end());
        return files;
    }

    testing::TemporaryDirectory root_;
    std::ostringstream messages_;
};

TEST_F(IOSBackupExtractorTest, CopiesRowsWithFlagsOneUnderTheirDomainAndPath)
{
    writeManifest({{"ab12", "HomeDomain", "Library/SMS/sms.db", 1},
                   {"c", "AppDomain-com.example", "notes.txt", 1},
                   {"cd34", "HomeDomain", "Library/Folder", 2},
                   {"ef56", "HomeDomain", "Library/Missing.plist", 1}});
    store("ab12", "messages");
    store("c", "one-character identifier");
    store("cd34", "a folder row, never copied");

    extract();

    EXPECT_EQ(outputFiles(),
              (std::vector<std::string>{"AppDomain-com.example/notes.txt", "HomeDomain/Library/SMS/sms.db"}));
    EXPECT_EQ(readFile(output() / "HomeDomain/Library/SMS/sms.db"), "messages");
    EXPECT_EQ(readFile(output() / "AppDomain-com.example/notes.txt"), "one-character identifier");
    EXPECT_EQ(messages_.str(), "Found 3 files to extract...\nExtraction complete. Files are in " + output().string()
                                   + "\n");
}

TEST_F(IOSBackupExtractorTest, EmptyManifestCopiesNothing)
{
    writeManifest({});
    extract();
    EXPECT_TRUE(outputFiles().empty());
    EXPECT_EQ(messages_.str(), "Found 0 files to extract...\nExtraction complete. Files are in " + output().string()
                                   + "\n");
}

// "not found" only when nothing is there; a FIFO is named for what it is, and
// never waited on; a manifest whose "Files" is not a table is refused before
// a row of it is read.
TEST_F(IOSBackupExtractorTest, AMissingManifestOrOneThatCannotBeReadFails)
{
    const fs::path manifest = backup() / "Manifest.db";
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"missing", [] {}, "Manifest.db not found at " + manifest.string()},
        {"FIFO", [&] { testing::makeNamedPipe(manifest); },
         "Manifest.db at " + manifest.string() + " is not a regular file"},
        {"folder", [&] { fs::create_directory(manifest); },
         "Manifest.db at " + manifest.string() + " is not a regular file"},
        {"link to a FIFO", [&] {
             testing::makeNamedPipe(root_ / "pipe");
             fs::create_symlink(root_ / "pipe", manifest);
         }, "Manifest.db at " + manifest.string() + " is not a regular file"},
        {"endless view", [&] {
             SQLite::Database(manifest.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE)
                 .exec(testing::endlessView("Files", "hex(n) AS fileID, 'HomeDomain' AS domain, "
                                                     "'a' || n AS relativePath, 1 AS flags"));
         }, "\"Files\" is a view; only tables are read"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        fs::remove_all(backup());
        fs::remove(root_ / "pipe");
        fs::create_directories(backup());
        testCase.prepare();
        std::future<void> extraction = IOSBackupExtractor(messages_).extractAllFiles(backup(), output());
        ASSERT_TRUE(testing::readyWithin(extraction, fs::exists(root_ / "pipe") ? root_ / "pipe" : manifest,
                                         std::chrono::seconds(20)))
            << "the extraction waited on the manifest";
        try {
            extraction.get();
            ADD_FAILURE() << "the extraction succeeded";
        } catch (const std::exception& error) {
            EXPECT_EQ(std::string(error.what()), testCase.message);
        }
        EXPECT_FALSE(fs::exists(output()));
    }
}

// A row whose columns are not all text, or whose path holds a NUL, is refused
// alone and named whole; the rows beside it are still extracted.
TEST_F(IOSBackupExtractorTest, RowsThatAreNotPlainTextAreRefusedAloneAndNamedWhole)
{
    writeManifest({{"0a0b", "HomeDomain", "honest.txt"}});
    SQLite::Database((backup() / "Manifest.db").string(), SQLite::OPEN_READWRITE)
        .exec("INSERT INTO Files VALUES ('ab12', NULL, 'a.txt', 1);"
              "INSERT INTO Files VALUES (NULL, 'HomeDomain', 'b.txt', 1);"
              "INSERT INTO Files VALUES (CAST('ef56' AS BLOB), 'HomeDomain', 'c.txt', 1);"
              "INSERT INTO Files VALUES ('cd34', 'HomeDomain', 'd' || char(0) || '/../../planted.txt', 1)");
    for (const char* fileID : {"0a0b", "ab12", "ef56", "cd34"})
        store(fileID, "data");

    extract();

    EXPECT_EQ(outputFiles(), std::vector<std::string>{"HomeDomain/honest.txt"});
    EXPECT_EQ(messages_.str(), "Found 5 files to extract...\n"
                               "Refused ab12: the domain is NULL, not text\n"
                               "Refused the row of HomeDomain/b.txt: the file identifier is NULL, not text\n"
                               "Refused ef56: the file identifier is a blob, not text\n"
                               "Refused cd34: the relative path \"d\\x00/../../planted.txt\" does not name a file "
                               "inside its domain\n"
                               "Extraction complete. Files are in " + output().string() + "\n");
}

// Each hostile row sits in a manifest beside an honest one: the hostile row is
// refused, the honest one still copied, and nothing outside the backup is read
// nor outside the output written.
TEST_F(IOSBackupExtractorTest, RefusesHostileRows)
{
    struct Case {
        const char* name;
        testing::ManifestRow row;
        std::function<void(const IOSBackupExtractorTest&)> prepare;
    };
    const std::vector<Case> cases = {
        {"fileID climbing out of the backup", {"../../outside/secret.txt", "HomeDomain", "stolen.txt"}, {}},
        {"fileID with a separator", {"ab/../../outside/secret.txt", "HomeDomain", "stolen.txt"}, {}},
        {"relative path climbing out", {"ee01", "HomeDomain", "../../outside/planted.txt"},
         [](const auto& t) { t.store("ee01", "planted"); }},
        {"absolute relative path", {"ee02", "HomeDomain", "/tmp/planted.txt"},
         [](const auto& t) { t.store("ee02", "planted"); }},
        {"domain climbing out", {"ee03", "..", "planted.txt"}, [](const auto& t) { t.store("ee03", "planted"); }},
        {"absolute domain", {"ee04", "/etc", "planted.txt"}, [](const auto& t) { t.store("ee04", "planted"); }},
        {"stored file that is a link out of the backup", {"ee05", "HomeDomain", "stolen.txt"},
         [](const auto& t) {
             fs::create_directories(t.backup() / "ee");
             fs::create_symlink(t.outside() / "secret.txt", t.backup() / "ee" / "ee05");
         }},
        {"prefix folder that is a link out of the backup", {"ee06", "HomeDomain", "stolen.txt"},
         [](const auto& t) {
             writeFile(t.outside() / "ee06", "examiner's own file");
             fs::create_directory_symlink(t.outside(), t.backup() / "ee");
         }},
        {"destination folder that is a link out of the output", {"ee07", "HomeDomain", "Linked/planted.txt"},
         [](const auto& t) {
             t.store("ee07", "planted");
             fs::create_directories(t.output() / "HomeDomain");
             fs::create_directory_symlink(t.outside(), t.output() / "HomeDomain" / "Linked");
         }},
        {"destination that is a link to a file outside", {"ee08", "HomeDomain", "secret.txt"},
         [](const auto& t) {
             t.store("ee08", "planted");
             fs::create_directories(t.output() / "HomeDomain");
             fs::create_symlink(t.outside() / "secret.txt", t.output() / "HomeDomain" / "secret.txt");
         }},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        fs::remove_all(backup());
        fs::remove_all(output());
        fs::create_directories(backup());
        writeManifest({testCase.row, {"0a0b", "HomeDomain", "honest.txt"}});
        store("0a0b", "honest");
        if (testCase.prepare)
            testCase.prepare(*this);
        messages_.str("");

        extract();

        EXPECT_EQ(readFile(output() / "HomeDomain/honest.txt"), "honest");
        EXPECT_NE(messages_.str().find("Refused " + testCase.row.fileID + ": "), std::string::npos) << messages_.str();
        EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(outside()), fs::directory_iterator()).size(),
                  fs::exists(outside() / "ee06") ? 2U : 1U);
        EXPECT_EQ(readFile(outside() / "secret.txt"), "examiner's own file");
        EXPECT_FALSE(fs::exists(output() / "HomeDomain/stolen.txt"));
        EXPECT_FALSE(fs::exists(root_ / "planted.txt"));
        fs::remove(outside() / "ee06");
    }
}

// A name longer than the file system holds refuses its row alone: the rows
// after it are still extracted.
TEST_F(IOSBackupExtractorTest, RefusesARowWhoseNameTheFileSystemCannotHold)
{
    const std::string longName(300, 'a');
    writeManifest({{"aa00", "HomeDomain", "before.txt"},
                   {longName, "HomeDomain", "long-identifier.txt"},
                   {"ab01", longName, "in-a-long-domain.txt"},
                   {"ab02", "HomeDomain", "Library/" + longName + "/in-a-long-folder.txt"},
                   {"ab03", "HomeDomain", "Library/" + longName},
                   {"ab04", "HomeDomain", "Library/after.txt"}});
    store("aa00", "before"); // its folder "aa" is where the long identifier's file would be
    store("ab01", "one");
    store("ab02", "two");
    store("ab03", "three");
    store("ab04", "after");

    extract();

    EXPECT_EQ(outputFiles(), (std::vector<std::string>{"HomeDomain/Library/after.txt", "HomeDomain/before.txt"}));
    EXPECT_EQ(readFile(output() / "HomeDomain/Library/after.txt"), "after");
    for (const std::string& fileID : {longName, std::string("ab01"), std::string("ab02"), std::string("ab03")})
        EXPECT_NE(messages_.str().find("Refused " + fileID + ": the file system cannot hold a name of the row: "),
                  std::string::npos)
            << messages_.str();
    EXPECT_NE(messages_.str().find("Extraction complete."), std::string::npos);
}

// The folders made for a row that is then refused are taken back: those of a
// path longer than the system's limit, and those above an over-long name. A
// folder that was there before, or that an extracted file needs, stays.
TEST_F(IOSBackupExtractorTest, ARefusedRowLeavesNoFolderItMade)
{
    std::string deepPath;
    for (int level = 0; level < 17; ++level)
        deepPath += std::string(250, static_cast<char>('a' + level)) + "/";
    writeManifest({{"aa00", "HomeDomain", "kept.txt"},
                   {"ab01", "HomeDomain", "Library/Preferences/" + std::string(300, 'p') + ".plist"},
                   {"ab02", "HomeDomain", deepPath + "deep.txt"},
                   {"ab03", "AppDomain-com.example", "Library/Caches/" + deepPath + "deep.txt"},
                   {"ab04", "AppDomain-com.example", "Library/after.txt"}});
    store("aa00", "kept");
    store("ab01", "long name");
    store("ab02", "deep");
    store("ab03", "deep");
    store("ab04", "after");

    extract();

    for (const char* fileID : {"ab01", "ab02", "ab03"})
        EXPECT_NE(messages_.str().find(std::string("Refused ") + fileID + ": the file system cannot hold a name of "
                                       "the row: File name too long"), std::string::npos) << messages_.str();
    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(output()))
        entries.push_back(fs::relative(entry.path(), output()).string());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"AppDomain-com.example", "AppDomain-com.example/Library",
                                                 "AppDomain-com.example/Library/after.txt", "HomeDomain",
                                                 "HomeDomain/kept.txt"}));
}

// An error of the destination itself stops the extraction, as a full disk does.
TEST_F(IOSBackupExtractorTest, AFullDestinationStopsTheExtraction)
{
    writeManifest({{"ab01", "HomeDomain", "large.bin"}, {"ab02", "HomeDomain", "after.txt"}});
    store("ab01", std::string(256 * 1024, 'x'));
    store("ab02", "after");
    try {
        const testing::FileSizeLimit fullDisk(64 * 1024);
        extract();
        ADD_FAILURE() << "the extraction went on past a write that failed";
    } catch (const fs::filesystem_error&) {
    }
    EXPECT_FALSE(fs::exists(output() / "HomeDomain/after.txt"));
    EXPECT_EQ(messages_.str().find("Refused"), std::string::npos) << messages_.str();
}

// A stored file of 64 GiB that holds three small pieces of data, the rest
// holes, was copied with every byte of its size: 64 GiB written to the
// examiner's disk. Its copy holds the same bytes and keeps the holes: the
// output, watched while the extraction goes on, never takes more than a few
// times the data (an extraction that exceeds it has its writes refused before
// it fills the disk).
TEST_F(IOSBackupExtractorTest, ASparseFileIsExtractedWithTheSameBytesAndItsHoles)
{
    constexpr off_t apparentSize = off_t{64} << 30;
    writeManifest({{"ab12", "HomeDomain", "Library/Caches/sparse.db"}});
    store("ab12", "the opening");
    const fs::path stored = backup() / "ab" / "ab12";
    {
        const int file = ::open(stored.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(file, 0);
        EXPECT_EQ(::pwrite(file, std::string(70000, 'm').data(), 70000, off_t{17} << 30), 70000);
        EXPECT_EQ(::pwrite(file, "end", 3, apparentSize - 3), 3);
        ::close(file);
    }
    ASSERT_EQ(fs::file_size(stored), static_cast<std::uintmax_t>(apparentSize));
    ASSERT_LT(testing::bytesOnDisk(stored), 1U << 20) << "the file system keeps no holes";
    const std::uintmax_t mostOnDisk = 4 * testing::bytesOnDisk(stored) + (std::uintmax_t{1} << 20);

    std::atomic<bool> ended = false;
    std::atomic<std::uintmax_t> peak = 0;
    std::optional<testing::FileSizeLimit> diskFull;
    std::thread watcher([&] {
        while (!ended) {
            peak = std::max<std::uintmax_t>(peak, testing::bytesOnDisk(output()));
            if (peak > mostOnDisk) {
                diskFull.emplace(1); // every further write fails, as on a full disk
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    std::string failure;
    try {
        extract();
    } catch (const std::exception& error) {
        failure = error.what();
    }
    ended = true;
    watcher.join();
    diskFull.reset();

    EXPECT_LE(peak, mostOnDisk) << "bytes on disk in the output";
    ASSERT_EQ(failure, "");
    const fs::path copy = output() / "HomeDomain/Library/Caches/sparse.db";
    EXPECT_TRUE(testing::sameBytes(copy, stored));
    EXPECT_LE(testing::bytesOnDisk(copy), 4 * testing::bytesOnDisk(stored))
        << "bytes on disk, against " << testing::bytesOnDisk(stored);
}

// A disk that keeps no modes (FAT) refuses to change one: the extraction
// stopped at its first file ("cannot copy file: Function not implemented").
// Every file reaches it with its bytes.
TEST_F(IOSBackupExtractorTest, ABackupIsExtractedWholeOntoADiskThatKeepsNoModes)
{
    writeManifest({{"ab12", "HomeDomain", "Library/SMS/sms.db"}, {"cd34", "AppDomain-com.example", "notes.txt"}});
    store("ab12", "the messages");
    store("cd34", "the notes");
    fs::permissions(backup() / "cd" / "cd34", fs::perms::owner_read | fs::perms::group_read);
    const testing::FatMount fat(root_.path());
    if (!fat.mounted())
        GTEST_SKIP() << fat.why();
    const fs::path extracted = fat.path() / "extracted";

    IOSBackupExtractor(messages_).extractAllFiles(backup(), extracted).get();

    EXPECT_EQ(readFile(extracted / "HomeDomain/Library/SMS/sms.db"), "the messages");
    EXPECT_EQ(readFile(extracted / "AppDomain-com.example/notes.txt"), "the notes");
    EXPECT_NE(messages_.str().find("Extraction complete."), std::string::npos) << messages_.str();
}

TEST_F(IOSBackupExtractorTest, ReplacesAnEarlierCopyButNotAFolderInTheWay)
{
    writeManifest({{"ab12", "HomeDomain", "Library/a.txt"}, {"cd34", "HomeDomain", "Library/b.txt"}});
    store("ab12", "new a");
    store("cd34", "new b");
    writeFile(output() / "HomeDomain/Library/a.txt", "old a");
    writeFile(output() / "HomeDomain/Library/b.txt/kept.txt", "kept");

    extract();

    EXPECT_EQ(readFile(output() / "HomeDomain/Library/a.txt"), "new a");
    EXPECT_EQ(readFile(output() / "HomeDomain/Library/b.txt/kept.txt"), "kept");
    EXPECT_NE(messages_.str().find("Refused cd34: "), std::string::npos) << messages_.str();
}

// The manifest is evidence: rows still only in its WAL are extracted, a hot
// journal is read past as SQLite would, and the backup folder stays byte for
// byte as it was (no "-shm" or "-wal" created, none rewritten or removed).
TEST_F(IOSBackupExtractorTest, ReadsTheManifestWithoutChangingTheBackup)
{
    using testing::SourceState;
    struct Case {
        SourceState state;
        std::vector<std::string> extracted;
    };
    const Case cases[] = {
        {SourceState::walNotCheckpointed, {"HomeDomain/committed.txt", "HomeDomain/only-in-wal.txt"}},
        {SourceState::walWithSharedMemory, {"HomeDomain/committed.txt", "HomeDomain/only-in-wal.txt"}},
        {SourceState::cleanWal, {"HomeDomain/committed.txt", "HomeDomain/only-in-wal.txt"}},
        {SourceState::hotJournal, {"HomeDomain/committed.txt"}},
    };
    for (const Case& testCase : cases) {
        fs::remove_all(backup());
        fs::remove_all(output());
        fs::create_directories(backup());
        testing::writeSourceDatabase(
            backup() / "Manifest.db", testCase.state,
            "CREATE TABLE Files (fileID TEXT PRIMARY KEY, domain TEXT, relativePath TEXT, flags INTEGER);"
            "INSERT INTO Files VALUES ('aa11', 'HomeDomain', 'committed.txt', 1);",
            "INSERT INTO Files VALUES ('bb22', 'HomeDomain', 'only-in-wal.txt', 1);");
        store("aa11", "committed");
        store("bb22", "only in the WAL");
        const auto before = testing::folderContents(backup());

        extract();

        EXPECT_EQ(outputFiles(), testCase.extracted) << static_cast<int>(testCase.state);
        EXPECT_EQ(testing::folderContents(backup()), before) << static_cast<int>(testCase.state);
    }
}

} // namespace
} // namespace quarn
