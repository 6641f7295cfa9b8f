#include "companions/vaultread/VaultCipher.h"
#include "core/Services/FileManagerService.h"
#include "core/Services/iOS-Services/IOSBackupDecryptor.h"
#include "core/Utils/ChildProcess.h"
#include "core/Utils/MainThread.h"
#include "core/tests/CapturedLog.h"
#include "core/tests/TestFiles.h"
#include "testing/FileContent.h"
#include "testing/FileSizeLimit.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>

namespace quarn {
namespace {

namespace fs = std::filesystem;
using testing::writeFile;
using testing::readFile;

TEST(IOSBackupDecryptor, ArgumentsDecodePathsAndNeverCarryThePassword)
{
    struct Case {
        std::string input;
        std::string expectedInput;
    };
    for (const Case& c : std::vector<Case>{{"/Backups/My%20Phone", "/Backups/My Phone"},
                                           {"/Backups/100%", "/Backups/100%"},
                                           {"/Backups/plain", "/Backups/plain"}}) {
        EXPECT_EQ(IOSBackupDecryptor::arguments(c.input, "/Out%2Fput"),
                  (std::vector<std::string>{"-i", c.expectedInput, "-o", "/Out/put", "-t", "db", "-p", "", "-d"}));
    }
    EXPECT_EQ(IOSBackupDecryptor::toolName(MacArchitecture::appleSilicon), "vaultread_arm64");
    EXPECT_EQ(IOSBackupDecryptor::toolName(MacArchitecture::intel), "vaultread_x86_64");
    EXPECT_EQ(IOSBackupDecryptor::toolName(MacArchitecture::unknown), "vaultread_x86_64");
}

// Every file and folder below `folder` with the contents of each file.
std::map<std::string, std::string> tree(const fs::path& folder)
{
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        entries[fs::relative(entry.path(), folder).string()] =
            entry.is_regular_file() ? readFile(entry.path()) : std::string("<folder>");
    return entries;
}

// A resource bundle in a temporary folder holding the reader for Intel Macs,
// with the main thread's work queued until the test runs it.
class IOSBackupDecryptorRunTest : public ::testing::Test {
protected:
    void SetUp() override { mainThread::setExecutor(mainThread_); }
    void TearDown() override { mainThread::setExecutor(nullptr); }

    fs::path bundle() const { return folder_ / "QuarnCore_QuarnCore.bundle"; }

    void installReader(const fs::path& program) const
    {
        fs::create_directories(bundle());
        fs::copy_file(program, bundle() / "vaultread_x86_64");
    }

    void installScript(const std::string& body) const
    {
        writeFile(folder_ / "reader.sh", "#!/bin/sh\n" + body);
        fs::permissions(folder_ / "reader.sh", fs::perms::owner_all);
        installReader(folder_ / "reader.sh");
    }

    // Runs a decryption to its end; the error it completed with, if any.
    std::exception_ptr decrypt(IOSBackupDecryptor& decryptor, const std::string& input, const std::string& output,
                               const std::string& password, std::function<void()> onStart = {})
    {
        bool done = false;
        std::exception_ptr result;
        decryptor.decrypt(input, output, password, [&, onStart] {
            ++starts_;
            if (onStart)
                onStart();
        }, [&](std::exception_ptr error) {
            done = true;
            result = error;
        });
        for (int waited = 0; !done && waited < 600; ++waited)
            mainThread_->runNext(std::chrono::milliseconds(100));
        EXPECT_TRUE(done) << "the decryption did not complete";
        return result;
    }

    IOSBackupDecryptor makeDecryptor() const
    {
        fs::create_directories(bundle());
        return IOSBackupDecryptor(Bundle::at(bundle()).value(), [] { return MacArchitecture::intel; });
    }

    testing::TemporaryDirectory folder_;
    std::shared_ptr<MainThreadQueue> mainThread_ = std::make_shared<MainThreadQueue>();
    int starts_ = 0;
};

TEST_F(IOSBackupDecryptorRunTest, DecryptsWithTheRightPasswordAndWritesNothingWithAWrongOne)
{
    installReader(QUARN_VAULTREAD);
    writeFile(folder_ / "plain/Manifest.db", "manifest bytes");
    writeFile(folder_ / "plain/ab/ab12", std::string(200'000, 'x'));
    vault::encryptFolder(folder_ / "plain", folder_ / "encrypted", "s3cret pass");
    IOSBackupDecryptor decryptor = makeDecryptor();


    // A wrong password fails with the reader's status and creates nothing:
    // no output, no missing folder above it, no staging folder.
    const auto before = testing::folderContents(folder_.path());
    for (const char* output : {"wrong", "wrong/", "deep/er/out", "deep/er/out/"}) {
        SCOPED_TRACE(output);
        const std::exception_ptr wrong = decrypt(decryptor, (folder_ / "encrypted").string(),
                                                 (folder_ / output).string(), "guess");
        ASSERT_NE(wrong, nullptr);
        try {
            std::rethrow_exception(wrong);
        } catch (const FileServiceError& error) {
            EXPECT_EQ(error.domain(), "IOSBackupDecryptor");
            EXPECT_EQ(error.code(), 1);
            EXPECT_STREQ(error.what(), "IOSBackupDecryptor --> Process exited with code 1");
        }
        EXPECT_EQ(testing::folderContents(folder_.path()), before);
    }

    // The output path may come percent-encoded, with a slash at its end and
    // below folders that do not exist yet.
    EXPECT_EQ(decrypt(decryptor, (folder_ / "encrypted").string(), (folder_ / "right%20one").string(), "s3cret pass"),
              nullptr);
    EXPECT_EQ(readFile(folder_ / "right one/Manifest.db"), "manifest bytes");
    EXPECT_EQ(readFile(folder_ / "right one/ab/ab12"), std::string(200'000, 'x'));
    EXPECT_EQ(decrypt(decryptor, (folder_ / "encrypted").string(), (folder_ / "new/er/right/").string(), "s3cret pass"),
              nullptr);
    EXPECT_EQ(tree(folder_ / "new"), (std::map<std::string, std::string>{{"er", "<folder>"},
                                                                          {"er/right", "<folder>"},
                                                                          {"er/right/Manifest.db", "manifest bytes"},
                                                                          {"er/right/ab", "<folder>"},
                                                                          {"er/right/ab/ab12", std::string(200'000, 'x')}}));
    EXPECT_EQ(starts_, 6);
}

// Into a folder that exists the backup's files are added beside what it holds;
// when one of them is already there nothing at all is added.
TEST_F(IOSBackupDecryptorRunTest, AnExistingOutputFolderGetsTheWholeBackupOrNothing)
{
    installReader(QUARN_VAULTREAD);
    writeFile(folder_ / "plain/Manifest.db", "manifest bytes");
    writeFile(folder_ / "plain/ab/ab12", "stored file");
    writeFile(folder_ / "plain/cd/cd34", "another stored file");
    vault::encryptFolder(folder_ / "plain", folder_ / "encrypted", "pass");
    IOSBackupDecryptor decryptor = makeDecryptor();

    for (const char* colliding : {"ab", "cd", "Manifest.db"}) {
        SCOPED_TRACE(colliding);
        const fs::path output = folder_ / "colliding";
        fs::remove_all(output);
        writeFile(output / "notes.txt", "the examiner's notes");
        writeFile(output / colliding, "already here");
        const auto before = tree(output);
        EXPECT_NE(decrypt(decryptor, (folder_ / "encrypted").string(), output.string(), "pass"), nullptr);
        EXPECT_EQ(tree(output), before);
    }
    for (const auto& entry : fs::directory_iterator(folder_.path()))
        EXPECT_EQ(entry.path().filename().string().find(".vaultread-"), std::string::npos) << entry.path();

    writeFile(folder_ / "merged/notes.txt", "the examiner's notes");
    EXPECT_EQ(decrypt(decryptor, (folder_ / "encrypted").string(), (folder_ / "merged").string(), "pass"), nullptr);
    EXPECT_EQ(tree(folder_ / "merged"), (std::map<std::string, std::string>{{"Manifest.db", "manifest bytes"},
                                                                             {"ab", "<folder>"},
                                                                             {"ab/ab12", "stored file"},
                                                                             {"cd", "<folder>"},
                                                                             {"cd/cd34", "another stored file"},
                                                                             {"notes.txt", "the examiner's notes"}}));
}

// The reader stands in as a script that records how it was started and echoes
// what it read, as a careless reader might.
TEST_F(IOSBackupDecryptorRunTest, PasswordGoesOnlyToStandardInputAndIsMaskedInTheLog)
{
    installScript("tr '\\0' ' ' < /proc/$$/cmdline > \"" + (folder_ / "cmdline").string() + "\"\n"
                  "read password\n"
                  "printf '%s' \"$password\" > \"" + (folder_ / "stdin").string() + "\"\n"
                  "echo \"reading with password $password\"\n");
    IOSBackupDecryptor decryptor = makeDecryptor();

    EXPECT_EQ(decrypt(decryptor, "/in", "/out", "Tr0ub4dor-unique"), nullptr);
    EXPECT_EQ(readFile(folder_ / "stdin"), "Tr0ub4dor-unique");
    EXPECT_EQ(readFile(folder_ / "cmdline").find("Tr0ub4dor-unique"), std::string::npos);
    EXPECT_NE(readFile(folder_ / "cmdline").find("-i /in -o /out -t db -p  -d"), std::string::npos);
    EXPECT_EQ(testing::capturedLog().find("Tr0ub4dor-unique"), std::string::npos);
    EXPECT_NE(testing::capturedLog().find("reading with password ********"), std::string::npos);
    EXPECT_EQ(starts_, 1);
}

TEST_F(IOSBackupDecryptorRunTest, ExitStatusAndMissingReaderAreFailures)
{
    installScript("exit 3\n");
    IOSBackupDecryptor decryptor = makeDecryptor();
    const std::exception_ptr failed = decrypt(decryptor, "/in", "/out", "pw");
    ASSERT_NE(failed, nullptr);
    EXPECT_THROW(std::rethrow_exception(failed), FileServiceError);
    EXPECT_NE(testing::capturedLog().find("IOSBackupDecryptor --> Process failed (exit code: 3"), std::string::npos);
    EXPECT_EQ(starts_, 0) << "a reader that prints nothing has not started";

    fs::create_directories(folder_ / "empty.bundle");
    IOSBackupDecryptor withoutReader(Bundle::at(folder_ / "empty.bundle").value(),
                                     [] { return MacArchitecture::appleSilicon; });
    EXPECT_NE(decrypt(withoutReader, "/in", "/out", "pw"), nullptr);
    EXPECT_EQ(starts_, 0);
}

TEST_F(IOSBackupDecryptorRunTest, TerminateStopsTheRunningReader)
{
    installScript("echo started\nexec sleep 30\n");
    IOSBackupDecryptor decryptor = makeDecryptor();
    decryptor.terminate(); // nothing running yet: nothing happens
    const auto began = std::chrono::steady_clock::now();
    const std::exception_ptr stopped = decrypt(decryptor, "/in", "/out", "pw", [&] { decryptor.terminate(); });
    EXPECT_NE(stopped, nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(20));
}

// The reader started as the decryptor starts it, with its standard input on a
// pipe. A shell runs `prelude` first (a limit, an ignored signal, another
// standard input) in the process that the reader then replaces.
ChildProcess::LaunchConfiguration readerLaunch(const fs::path& backup, const fs::path& output,
                                               const std::string& prelude = {})
{
    ChildProcess::LaunchConfiguration configuration;
    configuration.executable = QUARN_VAULTREAD;
    configuration.arguments = IOSBackupDecryptor::arguments(backup.string(), output.string());
    configuration.pipeStandardInput = true;
    if (!prelude.empty()) {
        configuration.arguments.insert(configuration.arguments.begin(),
                                       {"-c", prelude + "; exec \"$0\" \"$@\"", configuration.executable});
        configuration.executable = "/bin/sh";
    }
    return configuration;
}

// The reader run to its end with `password` written to its standard input.
ChildProcess::Output runReader(const fs::path& backup, const fs::path& output, const std::string& password,
                               const std::string& prelude = {})
{
    ChildProcess reader;
    reader.launch(readerLaunch(backup, output, prelude));
    reader.writeStandardInputAndClose(password);
    return reader.collectUntilExit({}, {});
}

// Whatever the password, an input that is not a backup is refused by its name
// with nothing written: one without an encrypted Manifest.db at its top,
// among them one that holds no regular file at all.
TEST(Vaultread, AnInputWithoutAnEncryptedManifestAtItsTopIsRefusedByName)
{
    testing::TemporaryDirectory root;
    writeFile(root / "plain/Manifest.db", "manifest bytes");
    writeFile(root / "plain/ab/ab12", "stored file");
    vault::encryptFolder(root / "plain", root / "encrypted", "pass");

    fs::create_directories(root / "empty");
    fs::create_directories(root / "links and a pipe");
    fs::create_symlink(root / "encrypted/Manifest.db", root / "links and a pipe/Manifest.db");
    fs::create_symlink(root / "encrypted/ab", root / "links and a pipe/ab");
    ASSERT_EQ(::mkfifo((root / "links and a pipe/cd34").c_str(), 0600), 0);
    fs::create_directories(root / "not encrypted");
    fs::copy(root / "plain", root / "not encrypted", fs::copy_options::recursive);
    fs::create_directories(root / "manifest below the top");
    fs::copy(root / "encrypted", root / "manifest below the top/backup", fs::copy_options::recursive);

    const auto before = testing::folderContents(root.path());
    for (const char* input : {"empty", "links and a pipe", "not encrypted", "manifest below the top"}) {
        SCOPED_TRACE(input);
        const ChildProcess::Output run = runReader(root / input, root / "out", "pass\n");
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_NE(run.standardError.find((root / input).string() + " holds no encrypted Manifest.db at its top"),
                  std::string::npos)
            << run.standardError;
        EXPECT_EQ(run.standardOutput.find("Decrypted backup written"), std::string::npos) << run.standardOutput;
        EXPECT_EQ(testing::folderContents(root.path()), before);
    }
}

// The password line is read up to 4096 bytes before its line feed; a longer
// one is refused in bounded memory, even one that never ends.
TEST(Vaultread, ThePasswordLineIsReadUpToAFixedBound)
{
    testing::TemporaryDirectory root;
    const std::string longest(4096, 'p');
    writeFile(root / "plain/Manifest.db", "manifest bytes");
    vault::encryptFolder(root / "plain", root / "encrypted", longest);
    const auto before = testing::folderContents(root.path());

    const ChildProcess::Output tooLong = runReader(root / "encrypted", root / "out", longest + "p\n");
    EXPECT_EQ(tooLong.exitStatus, 2);
    EXPECT_NE(tooLong.standardError.find("the password line is longer than 4096 bytes"), std::string::npos)
        << tooLong.standardError;
    EXPECT_EQ(testing::folderContents(root.path()), before);

    // /dev/zero as standard input: a line without end.
    ChildProcess endless;
    endless.launch(readerLaunch(root / "encrypted", root / "out", "exec < /dev/zero"));
    const bool ended = endless.waitForExit(std::chrono::seconds(30));
    if (!ended)
        endless.kill();
    const ChildProcess::Output endlessRun = endless.collectUntilExit({}, {});
    ASSERT_TRUE(ended) << "still reading after 30 s";
    EXPECT_EQ(endlessRun.exitStatus, 2);
    EXPECT_NE(endlessRun.standardError.find("the password line is longer than 4096 bytes"), std::string::npos)
        << endlessRun.standardError;
    EXPECT_EQ(testing::folderContents(root.path()), before);

    const ChildProcess::Output right = runReader(root / "encrypted", root / "out", longest + "\n");
    EXPECT_EQ(right.exitStatus, 0) << right.standardError;
    EXPECT_EQ(readFile(root / "out/Manifest.db"), "manifest bytes");
}

// Every write is checked, and the last one too: a file of a few hundred bytes
// may wait whole in a writer's buffer until the file is closed.
TEST(VaultCipher, AWriteThatFailsIsReportedByBothDirections)
{
    testing::TemporaryDirectory root;
    writeFile(root / "plain", std::string(300, 'p'));
    vault::encryptFile(root / "plain", root / "encrypted", "pass");
    const std::map<std::string, std::function<void()>> directions{
        {"encrypt", [&] { vault::encryptFile(root / "plain", root / "encrypted again", "pass"); }},
        {"decrypt", [&] { vault::decryptFile(root / "encrypted", root / "decrypted", "pass"); }}};
    for (const auto& [direction, run] : directions) {
        SCOPED_TRACE(direction);
        try {
            const testing::FileSizeLimit fullDisk(0);
            run();
            ADD_FAILURE() << "no write failed";
        } catch (const fs::filesystem_error& error) {
            EXPECT_EQ(error.code(), std::errc::file_too_large);
        }
    }
}

// The disk fills while the backup is decrypted: the shell's file-size limit
// makes every write past it fail as writes fail on a full disk. The backup's
// files are small, so that a writer that buffers them writes nothing before it
// closes them. The run fails, and nothing is left of it.
TEST(Vaultread, AWriteThatFailsEndsTheRunWithNothingLeft)
{
    testing::TemporaryDirectory root;
    writeFile(root / "plain/Manifest.db", std::string(300, 'm'));
    for (int index = 0; index < 4; ++index)
        writeFile(root / "plain" / ("a" + std::to_string(index % 2)) / ("file" + std::to_string(index)),
                  std::string(300, static_cast<char>('a' + index)));
    writeFile(root / "plain/larger/ff99", std::string(600, 'z'));
    vault::encryptFolder(root / "plain", root / "encrypted", "pass");
    const auto before = testing::folderContents(root.path());

    struct Case {
        const char* name;
        const char* limit;
        std::string failing; // in the name of the file that the error names
    };
    for (const Case& c : {Case{"no room at all", "ulimit -f 0", "/.vaultread-"},
                          Case{"room for files of up to 512 bytes", "ulimit -f 1", "/larger/ff99]"}}) {
        SCOPED_TRACE(c.name);
        const ChildProcess::Output run =
            runReader(root / "encrypted", root / "out/backup", "pass\n", std::string(c.limit) + "; trap '' XFSZ");
        EXPECT_EQ(run.terminationReason, ChildProcess::TerminationReason::exit);
        EXPECT_EQ(run.exitStatus, 1) << run.standardError;
        EXPECT_NE(run.standardError.find("File too large"), std::string::npos) << run.standardError;
        EXPECT_NE(run.standardError.find(c.failing), std::string::npos) << run.standardError;
        EXPECT_EQ(run.standardOutput.find("Decrypted backup written"), std::string::npos) << run.standardOutput;
        EXPECT_EQ(testing::folderContents(root.path()), before);
    }
}

// True once a file in a staging folder of the reader's in `folder` holds
// decrypted bytes. The reader writes there meanwhile.
bool stagingHoldsDecryptedBytes(const fs::path& folder)
{
    std::error_code error;
    for (const fs::directory_entry& staging : fs::directory_iterator(folder, error)) {
        if (!staging.path().filename().string().starts_with(".vaultread-"))
            continue;
        for (auto entry = fs::recursive_directory_iterator(staging.path(), error);
             !error && entry != fs::recursive_directory_iterator(); entry.increment(error))
            if (entry->is_regular_file(error) && entry->file_size(error) > 0 && !error)
                return true;
    }
    return false;
}

struct StopCase {
    std::string name;
    std::string prelude;      // run by the shell the reader replaces
    std::vector<int> signals; // sent in this order
    int endingSignal;
};

void PrintTo(const StopCase& c, std::ostream* stream) { *stream << c.name; }

// A signal that ends the reader while it decrypts removes what it decrypted,
// and then ends it as the signal asks, so that its caller sees how it ended.
class VaultreadStopped : public ::testing::TestWithParam<StopCase> {
protected:
    // A backup that takes seconds to decrypt: the key is derived anew for each
    // of its many files.
    void SetUp() override
    {
        writeFile(root_ / "plain/Manifest.db", std::string(300, 'm'));
        writeFile(root_ / "plain/ab/ab00", std::string(70'000, 's')); // two buffers
        vault::encryptFolder(root_ / "plain", root_ / "encrypted", "pass");
        for (int index = 1; index < 200; ++index) {
            const fs::path copy = root_ / "encrypted" / ("f" + std::to_string(index % 10)) / std::to_string(index);
            fs::create_directories(copy.parent_path());
            fs::copy_file(root_ / "encrypted/ab/ab00", copy);
        }
    }

    testing::TemporaryDirectory root_;
};

TEST_P(VaultreadStopped, RemovesTheStagingFolderAndEndsByTheSignal)
{
    const StopCase& c = GetParam();
    const auto before = testing::folderContents(root_.path());
    ChildProcess reader;
    reader.launch(readerLaunch(root_ / "encrypted", root_ / "out", c.prelude));
    reader.writeStandardInputAndClose("pass\n");
    bool seen = false;
    for (const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
         !seen && std::chrono::steady_clock::now() < giveUp;) {
        seen = stagingHoldsDecryptedBytes(root_.path());
        if (!seen && reader.waitForExit(std::chrono::milliseconds(1)))
            break;
    }
    if (!seen)
        reader.kill();
    ASSERT_TRUE(seen) << "no decrypted file was seen while the reader ran";
    for (const int signal : c.signals)
        ASSERT_EQ(reader.sendSignal(signal), 0);
    const ChildProcess::Output run = reader.collectUntilExit({}, {});

    EXPECT_EQ(run.terminationReason, ChildProcess::TerminationReason::uncaughtSignal) << run.standardError;
    EXPECT_EQ(run.exitStatus, c.endingSignal) << run.standardError;
    EXPECT_NE(run.standardError.find(std::string("stopped by SIG") + ::sigabbrev_np(c.endingSignal)),
              std::string::npos)
        << run.standardError;
    EXPECT_EQ(testing::folderContents(root_.path()), before) << "decrypted files were left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Signals, VaultreadStopped,
    ::testing::Values(StopCase{"Terminate", "", {SIGTERM}, SIGTERM}, StopCase{"Interrupt", "", {SIGINT}, SIGINT},
                      StopCase{"HangUp", "", {SIGHUP}, SIGHUP},
                      // nohup's way: a signal ignored at the start stays ignored.
                      StopCase{"HangUpIgnoredAtTheStart", "trap '' HUP", {SIGHUP, SIGTERM}, SIGTERM}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return info.param.name; });

} // namespace
} // namespace quarn
