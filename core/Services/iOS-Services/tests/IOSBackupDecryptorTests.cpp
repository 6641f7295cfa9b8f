#include "companions/vaultread/VaultCipher.h"
#include "core/Services/FileManagerService.h"
#include "core/Services/iOS-Services/IOSBackupDecryptor.h"
#include "core/Utils/ChildProcess.h"
#include "core/Utils/FileDescriptor.h"
#include "core/Utils/MainThread.h"
#include "core/Utils/SignalDisposition.h"
#include "core/tests/CapturedLog.h"
#include "core/tests/StoppedRunFolder.h"
#include "core/tests/TestFiles.h"
#include "platform/ChildProcess.h"
#include "testing/AnotherAccount.h"
#include "testing/FatMount.h"
#include "testing/FileContent.h"
#include "testing/FileSizeLimit.h"
#include "testing/ProcessStops.h"
#include "testing/TemporaryDirectory.h"
#include "testing/TestRunFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace quarn {
namespace {

namespace fs = std::filesystem;
using testing::writeFile;
using testing::readFile;
using testing::modeOf;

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
    // A reader left running ends after its 30 s; a stopped one within a few.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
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

// The reader's launch, as another account when `otherAccount` (the tests run
// as root), from a copy of the reader that the account reaches.
ChildProcess::LaunchConfiguration readerLaunchAs(const fs::path& backup, const fs::path& output, bool otherAccount)
{
    ChildProcess::LaunchConfiguration launch = readerLaunch(backup, output);
    if (otherAccount) {
        launch.arguments.insert(launch.arguments.begin(), testing::copyForAnotherAccount(launch.executable).string());
        launch.arguments.insert(launch.arguments.begin(), testing::asAnotherAccount.begin() + 1,
                                testing::asAnotherAccount.end());
        launch.executable = testing::asAnotherAccount.front();
    }
    return launch;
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
        std::string prelude;
        std::string failing; // in the name of the file that the error names
        int endingSignal;    // none: the run exits with status 1
    };
    for (const Case& c : {Case{"no room at all", "ulimit -f 0; trap '' XFSZ", "/.vaultread-", 0},
                          Case{"room for files of up to 512 bytes", "ulimit -f 1; trap '' XFSZ", "/larger/ff99]", 0},
                          // The limit's signal, not ignored, ends the run by that signal, without a core file.
                          Case{"a limit whose signal is not ignored", "ulimit -f 1; ulimit -c 0", "/larger/ff99]",
                               SIGXFSZ}}) {
        SCOPED_TRACE(c.name);
        const ChildProcess::Output run = runReader(root / "encrypted", root / "out/backup", "pass\n", c.prelude);
        if (c.endingSignal == 0) {
            EXPECT_EQ(run.terminationReason, ChildProcess::TerminationReason::exit);
            EXPECT_EQ(run.exitStatus, 1) << run.standardError;
        } else {
            EXPECT_EQ(run.terminationReason, ChildProcess::TerminationReason::uncaughtSignal);
            EXPECT_EQ(run.exitStatus, c.endingSignal) << run.standardError;
        }
        EXPECT_NE(run.standardError.find("File too large"), std::string::npos) << run.standardError;
        EXPECT_NE(run.standardError.find(c.failing), std::string::npos) << run.standardError;
        EXPECT_EQ(run.standardOutput.find("Decrypted backup written"), std::string::npos) << run.standardOutput;
        EXPECT_EQ(testing::folderContents(root.path()), before);
    }
}

// The reader's staging folders (".vaultread-…") below `root`, wherever they are.
std::vector<fs::path> stagingFolders(const fs::path& root)
{
    std::vector<fs::path> folders;
    std::error_code error;
    for (auto entry = fs::recursive_directory_iterator(root, error); !error && entry != fs::recursive_directory_iterator();
         entry.increment(error)) {
        if (entry->is_directory(error) && !entry->is_symlink(error)
            && entry->path().filename().string().starts_with(".vaultread-")) {
            folders.push_back(entry->path());
            entry.disable_recursion_pending();
        }
    }
    return folders;
}

// True once a file in the staging folder holds decrypted bytes. The reader
// writes there meanwhile.
bool holdsDecryptedBytes(const fs::path& staging)
{
    std::error_code error;
    for (auto entry = fs::recursive_directory_iterator(staging, error);
         !error && entry != fs::recursive_directory_iterator(); entry.increment(error))
        if (entry->is_regular_file(error) && entry->file_size(error) > 0 && !error)
            return true;
    return false;
}

// True once a file in a staging folder of the reader's below `root` holds
// decrypted bytes.
bool stagingHoldsDecryptedBytes(const fs::path& root)
{
    const std::vector<fs::path> folders = stagingFolders(root);
    return std::any_of(folders.begin(), folders.end(), holdsDecryptedBytes);
}

// Waits, woken by inotify as soon as anything below `root` is made, until a
// staging folder below `root` that is not among `known` holds a file; that
// folder, or nothing when none does within `limit`.
std::optional<fs::path> waitForStagedFile(const fs::path& root, const std::vector<fs::path>& known = {},
                                          std::chrono::seconds limit = std::chrono::seconds(120))
{
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch < 0)
        throw std::system_error(errno, std::generic_category(), "inotify");
    const auto staged = [&]() -> std::optional<fs::path> {
        // Every folder is watched, those made since the last look too; a file
        // made before its folder's watch is seen by the look that follows.
        std::error_code error;
        ::inotify_add_watch(watch, root.c_str(), IN_CREATE | IN_MOVED_TO);
        for (auto entry = fs::recursive_directory_iterator(root, error);
             !error && entry != fs::recursive_directory_iterator(); entry.increment(error))
            if (entry->is_directory(error) && !entry->is_symlink(error))
                ::inotify_add_watch(watch, entry->path().c_str(), IN_CREATE | IN_MOVED_TO);
        for (const fs::path& staging : stagingFolders(root))
            if (std::find(known.begin(), known.end(), staging) == known.end()
                && !fs::is_empty(staging, error) && !error)
                return staging;
        return std::nullopt;
    };
    std::optional<fs::path> found = staged();
    for (const auto giveUp = std::chrono::steady_clock::now() + limit;
         !found && std::chrono::steady_clock::now() < giveUp; found = staged()) {
        pollfd events{watch, POLLIN, 0};
        ::poll(&events, 1, 100);
        std::array<char, 64 * 1024> drained{};
        while (::read(watch, drained.data(), drained.size()) > 0) {
        }
    }
    ::close(watch);
    return found;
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
    EXPECT_NE(run.standardError.find("stopped by " + signalName(c.endingSignal)), std::string::npos)
        << run.standardError;
    EXPECT_EQ(testing::folderContents(root_.path()), before) << "decrypted files were left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Signals, VaultreadStopped,
    // Those whose default action writes a core file run without one.
    ::testing::Values(StopCase{"Terminate", "", {SIGTERM}, SIGTERM}, StopCase{"Interrupt", "", {SIGINT}, SIGINT},
                      StopCase{"HangUp", "", {SIGHUP}, SIGHUP}, StopCase{"Quit", "ulimit -c 0", {SIGQUIT}, SIGQUIT},
                      StopCase{"ClosedPipe", "", {SIGPIPE}, SIGPIPE}, StopCase{"Alarm", "", {SIGALRM}, SIGALRM},
                      StopCase{"User1", "", {SIGUSR1}, SIGUSR1}, StopCase{"User2", "", {SIGUSR2}, SIGUSR2},
                      StopCase{"FileSizeLimit", "ulimit -c 0", {SIGXFSZ}, SIGXFSZ},
                      StopCase{"ProcessorLimit", "ulimit -c 0", {SIGXCPU}, SIGXCPU},
                      StopCase{"VirtualAlarm", "", {SIGVTALRM}, SIGVTALRM},
                      StopCase{"RealTime", "", {SIGRTMIN}, SIGRTMIN},
                      // nohup's way: a signal ignored at the start stays ignored.
                      StopCase{"HangUpIgnoredAtTheStart", "trap '' HUP", {SIGHUP, SIGTERM}, SIGTERM},
                      StopCase{"User1IgnoredAtTheStart", "trap '' USR1", {SIGUSR1, SIGALRM}, SIGALRM}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return info.param.name; });

// A backup of many files under a folder in `root`, which takes seconds to
// decrypt (the key is derived anew for each file): its encrypted form, and
// its files by relative path.
struct SlowBackup {
    fs::path encrypted;
    std::map<std::string, std::string> files;
};

SlowBackup writeSlowBackup(const fs::path& root, const std::string& name, int files)
{
    SlowBackup backup{root / (name + "-encrypted"), {{"Manifest.db", std::string(300, 'm')}}};
    const fs::path plain = root / (name + "-plain");
    writeFile(plain / "Manifest.db", backup.files["Manifest.db"]);
    for (int index = 0; index < files; ++index) {
        const std::string relative = "f" + std::to_string(index % 10) + "/" + name + std::to_string(index);
        backup.files[relative] = name + " file " + std::to_string(index);
        writeFile(plain / relative, backup.files[relative]);
    }
    vault::encryptFolder(plain, backup.encrypted, "pass");
    fs::remove_all(plain);
    return backup;
}

// What lies below `folder` outside `kept` (a path relative to it), the
// folders that lead to `kept` aside.
std::vector<std::string> entriesBeside(const fs::path& folder, const std::string& kept)
{
    std::vector<std::string> beside;
    for (const auto& [relative, kind] : testing::folderContents(folder))
        if (relative != kept && !relative.starts_with(kept + "/") && !kept.starts_with(relative + "/"))
            beside.push_back(relative);
    return beside;
}

// The regular files below `folder` with their contents, by relative path.
std::map<std::string, std::string> filesBelow(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& [relative, content] : tree(folder))
        if (content != "<folder>")
            files[relative] = content;
    return files;
}

// The folder that holds the output, or the output itself, is renamed as soon
// as the first decrypted file appears in the staging folder: the reader works
// through the descriptors of the folders it opened, so the backup is never
// split between the old place and the new, no decrypted file stays anywhere,
// and the run fails, since its output's path no longer holds the backup.
TEST(Vaultread, AnOutputMovedDuringTheRunFailsItWithNothingLeftAnywhere)
{
    struct Case {
        const char* name;
        bool outputExists;
        const char* renamed; // below the case's folder
    };
    for (const Case& c : {Case{"the folder holding an existing output", true, "holder"},
                          Case{"the folder holding an output the run makes", false, "holder"},
                          Case{"the existing output itself", true, "holder/out"}}) {
        SCOPED_TRACE(c.name);
        testing::TemporaryDirectory root;
        const SlowBackup backup = writeSlowBackup(root.path(), "b", 21);
        const fs::path caseFolder = root / "case";
        fs::create_directories(caseFolder / "holder");
        if (c.outputExists)
            writeFile(caseFolder / "holder/out/notes.txt", "the examiner's notes");
        const auto before = testing::folderContents(caseFolder / c.renamed);

        ChildProcess reader;
        reader.launch(readerLaunch(backup.encrypted, caseFolder / "holder/out"));
        reader.writeStandardInputAndClose("pass\n");
        const std::optional<fs::path> staging = waitForStagedFile(caseFolder);
        ASSERT_TRUE(staging) << "no staging folder got a file";
        ASSERT_EQ(reader.sendSignal(SIGSTOP), 0);
        const fs::path moved = caseFolder / (std::string(c.renamed) + "-moved");
        fs::rename(caseFolder / c.renamed, moved);
        const bool stillRunning = !stagingFolders(caseFolder).empty();
        ASSERT_EQ(reader.sendSignal(SIGCONT), 0);
        const ChildProcess::Output run = reader.collectUntilExit({}, {});
        ASSERT_TRUE(stillRunning) << "the run had ended before the move";

        EXPECT_EQ(run.exitStatus, 1) << run.standardOutput << run.standardError;
        EXPECT_NE(run.standardError.find((caseFolder / "holder/out").string()
                                         + " was moved or replaced while the backup was decrypted"),
                  std::string::npos)
            << run.standardError;
        EXPECT_EQ(run.standardOutput.find("Decrypted backup written"), std::string::npos) << run.standardOutput;
        EXPECT_EQ(testing::folderContents(moved), before) << "decrypted files were left in the moved folder";
        // Nothing beside the moved folder: no output, no staging folder made again at the old path.
        EXPECT_EQ(entriesBeside(caseFolder, fs::relative(moved, caseFolder).string()), std::vector<std::string>{});
    }
}

// A mount made for a test, undone when the object goes.
class TestMount {
public:
    TestMount(const char* source, const fs::path& target, const char* type, unsigned long flags)
        : target_(target), mounted_(::mount(source, target.c_str(), type, flags, nullptr) == 0)
    {
    }
    ~TestMount()
    {
        if (mounted_)
            ::umount2(target_.c_str(), MNT_DETACH);
    }
    TestMount(const TestMount&) = delete;
    TestMount& operator=(const TestMount&) = delete;

    bool mounted() const { return mounted_; }

private:
    fs::path target_;
    bool mounted_;
};

// The backup is decrypted inside its output, on the output's own file system:
// an output that is a mount point, of a tmpfs or a bind mount, gets the whole
// backup, and nothing is written beside it.
TEST(Vaultread, AnOutputThatIsAMountPointGetsTheWholeBackup)
{
    struct Case {
        const char* name;
        const char* type;
        unsigned long flags;
    };
    for (const Case& c : {Case{"tmpfs", "tmpfs", 0}, Case{"bind mount", nullptr, MS_BIND}}) {
        SCOPED_TRACE(c.name);
        testing::TemporaryDirectory root;
        const SlowBackup backup = writeSlowBackup(root.path(), "b", 3);
        fs::create_directories(root / "case/out");
        fs::create_directories(root / "elsewhere");
        const TestMount mount(c.type ? "quarn-test" : (root / "elsewhere").c_str(), root / "case/out", c.type, c.flags);
        if (!mount.mounted())
            GTEST_SKIP() << "mounting is not possible here: " << std::strerror(errno);

        const ChildProcess::Output run = runReader(backup.encrypted, root / "case/out", "pass\n");

        EXPECT_EQ(run.exitStatus, 0) << run.standardError;
        EXPECT_EQ(filesBelow(root / "case/out"), backup.files);
        EXPECT_EQ(entriesBeside(root / "case", "out"), std::vector<std::string>{}) << "written beside the output";
    }
}

// A user who may write the output folder but not the folder that holds it:
// the run is another user's when the tests run as root, who writes anywhere.
TEST(Vaultread, AnOutputWritableInAFolderThatIsNotGetsTheWholeBackup)
{
    const bool asRoot = ::geteuid() == 0;
    const testing::TemporaryDirectory root(testing::systemTemporaryRunFolder());
    const SlowBackup backup = writeSlowBackup(root.path(), "b", 3);
    const fs::path parent = root / "parent";
    fs::create_directories(parent / "out");
    if (asRoot) {
        fs::permissions(root.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        ASSERT_EQ(::chown((parent / "out").c_str(), 65534, 65534), 0);
    }
    const ChildProcess::LaunchConfiguration launch = readerLaunchAs(backup.encrypted, parent / "out", asRoot);
    fs::permissions(parent, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read
                                | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);

    ChildProcess reader;
    reader.launch(launch);
    reader.writeStandardInputAndClose("pass\n");
    const ChildProcess::Output run = reader.collectUntilExit({}, {});
    fs::permissions(parent, fs::perms::owner_all);

    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_EQ(filesBelow(parent / "out"), backup.files);
    EXPECT_EQ(entriesBeside(parent, "out"), std::vector<std::string>{}) << "written beside the output";
}

// A run ended by SIGKILL cannot remove its staging folder: the next run into
// that output removes it and names it, while the staging folder of a run that
// is still going on, which holds it locked, is left alone.
TEST(Vaultread, TheNextRunRemovesAKilledRunsStagingFolderAndLeavesARunningOnesAlone)
{
    testing::TemporaryDirectory root;
    const SlowBackup killedBackup = writeSlowBackup(root.path(), "killed", 60);
    const SlowBackup runningBackup = writeSlowBackup(root.path(), "running", 60);
    const SlowBackup nextBackup = writeSlowBackup(root.path(), "next", 3);
    const fs::path output = root / "out";
    fs::create_directories(output);

    // The running reader first: a reader removes the leftovers it finds as it starts.
    ChildProcess running;
    running.launch(readerLaunch(runningBackup.encrypted, output));
    running.writeStandardInputAndClose("pass\n");
    const std::optional<fs::path> runningStaging = waitForStagedFile(root.path());
    if (runningStaging)
        ASSERT_EQ(running.sendSignal(SIGSTOP), 0); // it holds its lock meanwhile
    else
        running.kill();
    ASSERT_TRUE(runningStaging) << "the running reader staged nothing";

    ChildProcess killed;
    killed.launch(readerLaunch(killedBackup.encrypted, output));
    killed.writeStandardInputAndClose("pass\n");
    const std::optional<fs::path> leftover = waitForStagedFile(root.path(), {*runningStaging});
    killed.kill();
    killed.collectUntilExit({}, {});
    ASSERT_TRUE(leftover) << "the killed reader staged nothing";
    const std::map<std::string, std::string> runningStaged = testing::folderContents(*runningStaging);

    const ChildProcess::Output next = runReader(nextBackup.encrypted, output, "pass\n");
    const std::map<std::string, std::string> runningStagedAfter = testing::folderContents(*runningStaging);
    ASSERT_EQ(running.sendSignal(SIGCONT), 0);
    ASSERT_EQ(running.sendSignal(SIGTERM), 0);
    const ChildProcess::Output stopped = running.collectUntilExit({}, {});

    EXPECT_EQ(next.exitStatus, 0) << next.standardError;
    EXPECT_NE(next.standardError.find("vaultread: removed " + leftover->string() + ", left by a run that was stopped\n"),
              std::string::npos)
        << leftover->string() << "\n" << next.standardError;
    EXPECT_EQ(next.standardError.find(runningStaging->string()), std::string::npos) << next.standardError;
    EXPECT_EQ(runningStagedAfter, runningStaged) << "the running reader's staging folder was touched";
    EXPECT_EQ(stopped.exitStatus, SIGTERM) << stopped.standardError;
    EXPECT_EQ(filesBelow(output), nextBackup.files);
    EXPECT_TRUE(stagingFolders(root.path()).empty());
}

// A staging folder's name proves nothing: a user's own folders of that name,
// and a folder of that name that a backup holds (made, under umask 077, with
// the mode of a staging folder of an earlier version), are left as they were
// however the run ends, the one of a staging folder's name named on standard
// error. A failing run leaves the output as it found it.
TEST(Vaultread, FoldersOfTheStagingNameThatItDidNotMakeAreLeftAsTheyWere)
{
    testing::TemporaryDirectory root;
    writeFile(root / "plain/Manifest.db", "manifest bytes");
    writeFile(root / "plain/ab/ab12", "stored file");
    vault::encryptFolder(root / "plain", root / "backup", "pass");
    writeFile(root / "plain/.vaultread-abc123/notes.txt", "a file of the backup's");
    vault::encryptFolder(root / "plain", root / "backup holding the name", "pass");

    struct Case {
        const char* name;
        const char* backup;
        const char* password;
        bool usersFolders;   // the output holds them before the run
        bool decryptedFirst; // a first run decrypts the backup into the output
        int exitStatus;
    };
    for (const Case& c : {Case{"a user's own folders", "backup", "pass\n", true, false, 0},
                          Case{"a user's own folders, a wrong password", "backup", "wrong\n", true, false, 1},
                          Case{"a folder of the backup's, decrypted before", "backup holding the name", "pass\n", false,
                               true, 1}}) {
        SCOPED_TRACE(c.name);
        const fs::path output = root / "out" / c.name;
        if (c.usersFolders) {
            writeFile(output / ".vaultread-abc123/notes.txt", "the examiner's notes");
            writeFile(output / ".vaultread-abc123/sub/more.txt", "more notes");
            writeFile(output / ".vaultread-case42-notes/notes.txt", "the case's notes");
            fs::permissions(output / ".vaultread-abc123", fs::perms::owner_all);
        }
        if (c.decryptedFirst) {
            ASSERT_EQ(runReader(root / c.backup, output, "pass\n", "umask 077").exitStatus, 0);
        }
        const auto before = testing::folderContents(output);

        const ChildProcess::Output run = runReader(root / c.backup, output, c.password, "umask 077");

        EXPECT_EQ(run.exitStatus, c.exitStatus) << run.standardError;
        EXPECT_NE(run.standardError.find("vaultread: left " + (output / ".vaultread-abc123").string()
                                         + " in place: it is not certainly a folder that a stopped run left\n"),
                  std::string::npos)
            << run.standardError;
        EXPECT_EQ(run.standardError.find(".vaultread-case42-notes"), std::string::npos) << run.standardError;
        const auto after = testing::folderContents(output);
        if (c.exitStatus != 0) {
            EXPECT_EQ(after, before);
            continue;
        }
        for (const auto& [relative, content] : before) {
            const auto kept = after.find(relative);
            EXPECT_TRUE(kept != after.end() && kept->second == content) << relative << " was changed or removed";
        }
        EXPECT_EQ(readFile(output / "ab/ab12"), "stored file");
        EXPECT_EQ(modeOf(output / ".vaultread-abc123"), 0700);
    }
}

// An output on a FAT disk, which keeps no modes and no owners, that root
// mounted for every account: a staging folder that a stopped run left was
// told from a user's own by its mode alone, which that disk does not keep,
// so it stayed for good with what it had decrypted, and a run of another
// account, to whom the disk shows root as every folder's owner, passed it
// over without a word. As the account that mounted it and as another, the
// next run removes it and names it; a user's own folder of the staging name
// is left as it was, and named. (The backup holds no folder: the FUSE driver
// empties a folder that is renamed into another.)
TEST(Vaultread, OnAFatOutputTheNextRunRemovesAStoppedRunsStagingFolder)
{
    const testing::TemporaryDirectory root(testing::systemTemporaryRunFolder());
    writeFile(root / "plain/Manifest.db", "manifest bytes");
    writeFile(root / "plain/notes.db", "the notes");
    vault::encryptFolder(root / "plain", root / "backup", "pass");
    // The other account, played when the tests run as root, reaches the
    // backup and the disk's mount point.
    const bool asRoot = ::geteuid() == 0;
    fs::permissions(root.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const testing::FatMount fat(root.path(), {.everyAccount = asRoot});
    if (!fat.mounted())
        GTEST_SKIP() << fat.why();

    struct Case {
        const char* name;
        bool otherAccount;
    };
    for (const Case& c : {Case{"the account that mounted it", false}, Case{"another account", true}}) {
        SCOPED_TRACE(c.name);
        if (c.otherAccount && !asRoot)
            continue;
        const fs::path output = fat.path() / c.name;
        const fs::path usersOwn = output / ".vaultread-abc123";
        writeFile(usersOwn / "notes.txt", "the examiner's notes");
        const fs::path leftover = testing::leaveStoppedRunFolder(output, ".vaultread-");

        ChildProcess reader;
        reader.launch(readerLaunchAs(root / "backup", output, c.otherAccount));
        reader.writeStandardInputAndClose("pass\n");
        const ChildProcess::Output run = reader.collectUntilExit({}, {});

        EXPECT_EQ(run.exitStatus, 0) << run.standardError;
        EXPECT_NE(run.standardError.find("vaultread: removed " + leftover.string() + ", left by a run that was stopped\n"),
                  std::string::npos)
            << run.standardError;
        EXPECT_NE(run.standardError.find("vaultread: left " + usersOwn.string()
                                         + " in place: it is not certainly a folder that a stopped run left\n"),
                  std::string::npos)
            << run.standardError;
        EXPECT_EQ(tree(output), (std::map<std::string, std::string>{{".vaultread-abc123", "<folder>"},
                                                                     {".vaultread-abc123/notes.txt", "the examiner's notes"},
                                                                     {"Manifest.db", "manifest bytes"},
                                                                     {"notes.db", "the notes"}}));
    }
}

// Whether a folder renamed into another folder of `disk` keeps what it holds.
bool renameKeepsAFoldersFiles(const fs::path& disk)
{
    writeFile(disk / "probe/from/moved/file", "kept?");
    fs::create_directories(disk / "probe/to");
    fs::rename(disk / "probe/from/moved", disk / "probe/to/moved");
    const bool kept = fs::exists(disk / "probe/to/moved/file");
    fs::remove_all(disk / "probe");
    return kept;
}

// The FUSE FAT driver empties a folder that is renamed into another: the
// reader moved its decrypted folders into the output that way and said
// "written" over an output that had lost their files. It reads back what it
// moved, so on such a disk the run fails, names a file that is missing and
// leaves nothing of itself; where the disk keeps them, or on ext4, it
// succeeds with the whole backup. As the account that mounted the disk and as
// another.
TEST(Vaultread, AnOutputThatLostWhatWasMovedIntoItFailsTheRun)
{
    const testing::TemporaryDirectory root(testing::systemTemporaryRunFolder());
    const std::map<std::string, std::string> plain{{"Manifest.db", "manifest bytes"},
                                                   {"f/a1", "first stored file"},
                                                   {"f/a2", std::string(70'000, 'x')},
                                                   {"f/b/c3", "deeper stored file"}};
    std::map<std::string, std::string> expected;
    for (const auto& [name, content] : plain) {
        writeFile(root / "plain" / name, content);
        expected[name] = content;
        for (fs::path folder = fs::path(name).parent_path(); !folder.empty(); folder = folder.parent_path())
            expected[folder.string()] = "<folder>";
    }
    vault::encryptFolder(root / "plain", root / "backup", "pass");

    const ChildProcess::Output onExt4 = runReader(root / "backup", root / "ext4 out", "pass\n");
    EXPECT_EQ(onExt4.exitStatus, 0) << onExt4.standardError;
    EXPECT_EQ(tree(root / "ext4 out"), expected);

    const bool asRoot = ::geteuid() == 0;
    fs::permissions(root.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const testing::FatMount fat(root.path(), {.everyAccount = asRoot});
    if (!fat.mounted())
        GTEST_SKIP() << fat.why();
    const bool keeps = renameKeepsAFoldersFiles(fat.path());
    std::cout << "This FAT driver " << (keeps ? "keeps" : "loses") << " the files of a folder renamed into another\n";

    for (const bool otherAccount : {false, true}) {
        SCOPED_TRACE(otherAccount ? "another account" : "the account that mounted the disk");
        if (otherAccount && !asRoot)
            continue;
        const fs::path output = fat.path() / "out" / "dec";
        const ChildProcess::Output run = [&] {
            ChildProcess reader;
            reader.launch(readerLaunchAs(root / "backup", output, otherAccount));
            reader.writeStandardInputAndClose("pass\n");
            return reader.collectUntilExit({}, {});
        }();
        if (keeps) {
            EXPECT_EQ(run.exitStatus, 0) << run.standardError;
            EXPECT_EQ(tree(output), expected);
            fs::remove_all(fat.path() / "out");
            continue;
        }
        EXPECT_EQ(run.exitStatus, 1) << run.standardError;
        EXPECT_EQ(run.standardOutput.find("Decrypted backup written"), std::string::npos) << run.standardOutput;
        const std::string missing = "vaultread: " + (output / "f").string() + "/";
        const std::size_t named = run.standardError.find(missing);
        EXPECT_NE(named, std::string::npos) << run.standardError;
        EXPECT_NE(run.standardError.find(" was decrypted but is missing from the output\n", named), std::string::npos)
            << run.standardError;
        EXPECT_TRUE(testing::folderContents(fat.path()).empty()) << "the failed run left files on the disk";
    }
}

// The read-back itself, apart from any driver: each file the run moved must
// be at its place, a regular file of the size decrypted; the first one that
// is not is named.
TEST(VaultCipher, TheReadBackNamesTheFirstMovedFileMissingOrOfAnotherSize)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path& output)> change;
        std::string failure; // empty: the read-back passes
    };
    const std::vector<Case> cases{
        {"as moved", [](const fs::path&) {}, ""},
        {"a file taken away", [](const fs::path& out) { fs::remove(out / "f/a1"); },
         "/f/a1 was decrypted but is missing from the output"},
        {"a file cut short", [](const fs::path& out) { fs::resize_file(out / "f/a2", 100); },
         "/f/a2 holds 100 bytes in the output, not the 70000 decrypted"},
        {"a file grown", [](const fs::path& out) { fs::resize_file(out / "Manifest.db", 99); },
         "/Manifest.db holds 99 bytes in the output, not the 14 decrypted"},
        {"a folder emptied", [](const fs::path& out) { fs::remove_all(out / "f/b"); fs::create_directory(out / "f/b"); },
         "/f/b/c3 was decrypted but is missing from the output"},
        {"a file replaced by a link to one of its size",
         [](const fs::path& out) {
             fs::rename(out / "f/a1", out / "a1 elsewhere");
             fs::create_symlink(out / "a1 elsewhere", out / "f/a1");
         },
         "/f/a1 was decrypted but is missing from the output"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TemporaryDirectory root;
        writeFile(root / "plain/Manifest.db", "manifest bytes");
        writeFile(root / "plain/f/a1", "first stored file");
        writeFile(root / "plain/f/a2", std::string(70'000, 'x'));
        writeFile(root / "plain/f/b/c3", "deeper stored file");
        vault::encryptFolder(root / "plain", root / "backup", "pass");
        fs::create_directory(root / "out");
        const FileDescriptor output = openFile(root / "out", O_RDONLY | O_DIRECTORY, 0, "open");
        const std::vector<vault::DecryptedFile> decrypted = vault::decryptFolder(root / "backup", output, root / "out", "pass");
        ASSERT_EQ(decrypted.size(), 4u);

        c.change(root / "out");
        try {
            vault::verifyMovedFiles(output, root / "out", {"Manifest.db", "f"}, decrypted);
            EXPECT_EQ(c.failure, "") << "the read-back passed";
        } catch (const vault::VaultError& error) {
            EXPECT_EQ(error.what(), (root / "out").string() + c.failure);
        }
    }
}

// A file of a backup whose name is that of a run folder's mark, in a folder
// of the staging folders' name, would make that folder, once decrypted, one
// that a later run takes for a stopped run's and removes. Such a backup is
// refused by that name, with nothing left, and so is one whose name takes
// the mark's on a disk that ignores case and dots after a name.
TEST(Vaultread, ABackupHoldingTheNameOfTheMarkIsRefusedByThatName)
{
    for (const std::string& name : {std::string(RunFolder::markName), std::string(".QUARN-Run-Folder. ")}) {
        SCOPED_TRACE(name);
        testing::TemporaryDirectory root;
        writeFile(root / "plain/Manifest.db", "manifest bytes");
        writeFile(root / "plain/.vaultread-abc123" / name, "");
        writeFile(root / "plain/.vaultread-abc123/notes.txt", "a file of the backup's");
        vault::encryptFolder(root / "plain", root / "backup", "pass");
        const auto before = testing::folderContents(root.path());

        const ChildProcess::Output run = runReader(root / "backup", root / "out", "pass\n");

        EXPECT_EQ(run.exitStatus, 1) << run.standardError;
        EXPECT_NE(run.standardError.find((root / "backup/.vaultread-abc123" / name).string() + " is not decrypted"),
                  std::string::npos)
            << run.standardError;
        EXPECT_EQ(testing::folderContents(root.path()), before);
    }
}

// A failed run takes back the entries it moved into the output. One that
// could not be removed (another program wrote into it) stopped the taking
// back: every entry after it and the staging folder stayed, decrypted. Here
// the reader, another account, stops right after it moves its first entry;
// that entry is given to root in an output where, as in /tmp, only an
// entry's owner may remove it, and the output is moved away, which fails the
// run once every entry has moved. The entry is named and stays; every other
// decrypted file goes.
TEST(Vaultread, AMovedEntryThatCannotBeRemovedIsNamedAndEveryOtherRemoved)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "an entry that the reader may not remove is made by root for another account";
    const testing::TemporaryDirectory root(testing::systemTemporaryRunFolder());
    const SlowBackup backup = writeSlowBackup(root.path(), "b", 3); // a manifest and three folders
    fs::permissions(root.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const fs::path output = root / "out";
    fs::create_directories(output);
    fs::permissions(output, fs::perms::all | fs::perms::sticky_bit);

    ChildProcess::LaunchConfiguration launch = readerLaunchAs(backup.encrypted, output, true);
    launch.environment = testing::stopAfterFirstRename();
    ChildProcess reader;
    reader.launch(launch);
    reader.writeStandardInputAndClose("pass\n");
    const bool stopped = testing::waitUntilStopped(*reader.processIdentifier());
    std::vector<std::string> moved;
    if (stopped) {
        for (const auto& entry : fs::directory_iterator(output))
            if (!entry.path().filename().string().starts_with(".vaultread-"))
                moved.push_back(entry.path().filename().string());
        if (moved.size() == 1) {
            EXPECT_EQ(::lchown((output / moved.front()).c_str(), 0, 0), 0);
        }
        fs::rename(output, root / "moved");
        reader.sendSignal(SIGCONT);
    }
    const ChildProcess::Output run = reader.collectUntilExit({}, {});
    ASSERT_TRUE(stopped) << run.standardError;
    ASSERT_EQ(moved.size(), 1u) << "the reader had not moved one entry when it stopped";

    EXPECT_EQ(run.exitStatus, 1) << run.standardError;
    EXPECT_NE(run.standardError.find("vaultread: decrypted files left behind: "), std::string::npos)
        << run.standardError;
    EXPECT_NE(run.standardError.find("Cannot remove"), std::string::npos) << run.standardError;
    EXPECT_NE(run.standardError.find((output / moved.front()).string()), std::string::npos) << run.standardError;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(root / "moved"))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, moved) << "decrypted files were left beside the one that could not go";
}

// What the reader prints and how it ends, once stopped right after its first
// rename (a library preloaded into it stops it there) and then stopped in
// earnest: its standard output closed after the first line (`signal` 0), or
// `signal` sent.
struct StoppedMove {
    bool stoppedAtTheMove = false;
    std::string output;
    std::string errors;
    int status = -1; // the exit status, or 128 + the signal that ended it
};

StoppedMove stopAsTheBackupMovesIntoPlace(const fs::path& backup, const fs::path& output, const fs::path& password,
                                          int signal)
{
    platform::ChildProcess::Launch launch;
    launch.argv.push_back(QUARN_VAULTREAD);
    for (const std::string& argument : IOSBackupDecryptor::arguments(backup.string(), output.string()))
        launch.argv.push_back(argument);
    launch.standardInputFile = password;
    launch.standardOutput = platform::ChildProcess::Output::pipe;
    launch.standardError = platform::ChildProcess::Output::pipe;
    launch.environment = testing::stopAfterFirstRename();
    std::optional<platform::ChildProcess::Started> reader = platform::ChildProcess::start(launch);
    if (!reader)
        throw std::system_error(errno, std::generic_category(), "vaultread cannot start");
    StoppedMove stopped;
    stopped.stoppedAtTheMove = testing::waitUntilStopped(reader->pid);
    if (!stopped.stoppedAtTheMove) {
        ::kill(reader->pid, SIGKILL);
    } else if (signal == 0) {
        std::array<char, 1> byte{};
        while (stopped.output.find('\n') == std::string::npos && ::read(reader->outputDescriptor, byte.data(), 1) == 1)
            stopped.output += byte[0];
        ::close(std::exchange(reader->outputDescriptor, -1));
    } else {
        ::kill(reader->pid, signal);
    }
    ::kill(reader->pid, SIGCONT);
    const auto append = [](std::string& text) { return [&text](std::string_view chunk) { text += chunk; }; };
    if (reader->outputDescriptor >= 0) {
        platform::ChildProcess::readChunks(reader->outputDescriptor, append(stopped.output));
        ::close(reader->outputDescriptor);
    }
    platform::ChildProcess::readChunks(reader->errorDescriptor, append(stopped.errors));
    ::close(reader->errorDescriptor);
    stopped.status = platform::ChildProcess::wait(reader->pid);
    return stopped;
}

// The run's status and its output agree however it is stopped as the backup
// moves into place: a closed standard output cannot undo a backup that is
// whole in the output, so the run ends with status 0; SIGTERM while entries
// move takes back those moved, and the run ends by it with nothing decrypted
// left.
TEST(Vaultread, StoppedAsTheBackupMovesIntoPlaceItsStatusAndOutputAgree)
{
    struct Case {
        const char* name;
        int signal; // 0: the reader of its output goes away
        int status;
    };
    for (const Case& c : {Case{"a reader that closes the output after its first line", 0, 0},
                          Case{"SIGTERM", SIGTERM, 128 + SIGTERM}}) {
        SCOPED_TRACE(c.name);
        testing::TemporaryDirectory root;
        const SlowBackup backup = writeSlowBackup(root.path(), "b", 3); // a manifest and three folders
        writeFile(root / "password", "pass\n");
        const auto before = testing::folderContents(root.path());

        const StoppedMove run = stopAsTheBackupMovesIntoPlace(backup.encrypted, root / "out", root / "password", c.signal);

        ASSERT_TRUE(run.stoppedAtTheMove) << run.errors;
        EXPECT_EQ(run.status, c.status) << run.errors;
        if (c.status == 0) {
            EXPECT_EQ(filesBelow(root / "out"), backup.files);
        } else {
            EXPECT_NE(run.errors.find("stopped by SIGTERM"), std::string::npos) << run.errors;
            EXPECT_EQ(run.output.find("Decrypted backup written"), std::string::npos) << run.output;
            EXPECT_EQ(testing::folderContents(root.path()), before) << "decrypted files were left behind";
        }
    }
}

} // namespace
} // namespace quarn
