// The built updater started on a simulated Mac whose updater lock cannot be
// used, as a person starts it: what stands at the lock's path, or the folder
// that holds it, ends the start with an alert that names the file and why,
// never with a crash, a hang or a file made through a link.
#include "platform/HostPaths.h"
#include "updater/app/OrchestratorFactory.h"
#include "updater/app/QUARNVESKUpdaterApp.h"
#include "updater/app/tests/e2e/ScreenActions.h"
#include "updater/app/tests/e2e/UpdateSandbox.h"
#include "updater/app/tests/e2e/UpdaterProgram.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace quarn::updater::e2e {
namespace {

namespace fs = std::filesystem;

// Who starts the updater.
enum class Starter {
    theTests,
    // Another account of the Mac: needs the super-user, else the test skips.
    anotherAccount,
    // An account that the modes of the files bind: the tests' own, or
    // another when they run as the super-user, whom no mode binds.
    anAccountBoundByModes,
};

struct UnusableLockCase {
    const char* name;
    // Makes it in the Mac's temporary folder, given the lock's path.
    std::function<void(const fs::path& lock)> make;
    Starter starter;
    // Why, as the alert says it; "%1" stands for the temporary folder.
    std::string reason;
    // Ends the start as a termination signal does, in place of closing the alert.
    bool endedBySignal = false;
    friend void PrintTo(const UnusableLockCase& lockCase, std::ostream* out) { *out << lockCase.name; }
};

class UnusableUpdaterLock : public ::testing::TestWithParam<UnusableLockCase> {
protected:
    UpdateSandbox sandbox{platform::HostPaths::sandboxRoot()};
    const fs::path temporaryFolder = sandbox.root() / "tmp";
    const fs::path lock = temporaryFolder / "QUARN_TESSEL_Updater.lock";
};

TEST_P(UnusableUpdaterLock, EndsTheStartWithAnAlertThatNamesTheLockAndWhy)
{
    const bool superUser = ::geteuid() == 0;
    if (GetParam().starter == Starter::anotherAccount && !superUser)
        GTEST_SKIP() << "only the super-user can start the updater as another account of the Mac";
    fs::remove_all(temporaryFolder);
    GetParam().make(lock);
    const auto before = fs::symlink_status(lock).type();

    const bool byAnotherAccount = GetParam().starter == Starter::anotherAccount
                                  || (GetParam().starter == Starter::anAccountBoundByModes && superUser);
    UpdaterProgram program(byAnotherAccount ? UpdaterProgram::StartedBy::anotherAccount
                                            : UpdaterProgram::StartedBy::theTests);
    ASSERT_GT(program.process(), 0) << std::strerror(errno);
    const auto alert = program.visibleWindow(60s);
    ASSERT_TRUE(alert) << "the updater shows no window; it ended with " << program.endedWithin(0s).value_or(-1);
    const QStringList copied = copiedFromAlert(*alert);
    EXPECT_TRUE(copied.contains(UnusableLockAlertText::title)) << copied.join(" | ").toStdString();
    std::string reason = GetParam().reason;
    if (const auto folder = reason.find("%1"); folder != std::string::npos)
        reason.replace(folder, 2, temporaryFolder.string());
    const QString message = UnusableLockAlertText::message(InstanceLockError(lock, reason));
    EXPECT_TRUE(copied.contains(message)) << copied.join(" | ").toStdString() << "\nwanted: " << message.toStdString();
    if (GetParam().endedBySignal)
        ASSERT_EQ(::kill(program.process(), SIGTERM), 0);
    else
        ASSERT_TRUE(xdotool({"key", "Return"}));
    EXPECT_EQ(program.endedWithin(30s), 1) << "the updater did not end with 1 once its alert was closed";

    EXPECT_EQ(fs::symlink_status(lock).type(), before) << "the lock's path was changed";
    EXPECT_FALSE(fs::exists(fs::symlink_status(sandbox.root() / "elsewhere" / "target"))) << "made through the link";
    const fs::path home = simulatedMacEnvironment().homeFolder;
    EXPECT_FALSE(fs::exists(LogStore::logFileIn(home))) << "the start opened its log";
    EXPECT_FALSE(fs::exists(home / "QUARN_TESSEL_BACKUP"));
}

INSTANTIATE_TEST_SUITE_P(
    AtTheLocksPath, UnusableUpdaterLock,
    ::testing::Values(
        UnusableLockCase{"TemporaryFolderIsAFile",
                         [](const fs::path& lock) { std::ofstream(lock.parent_path()).put('\n'); },
                         Starter::theTests, "its folder %1 cannot be made: Not a directory"},
        UnusableLockCase{"TemporaryFolderIsReadOnly",
                         [](const fs::path& lock) {
                             fs::create_directory(lock.parent_path());
                             fs::permissions(lock.parent_path(), fs::perms(0555));
                         },
                         Starter::anAccountBoundByModes, "it cannot be made: Permission denied"},
        UnusableLockCase{"AnotherAccountsPrivateLock",
                         [](const fs::path& lock) {
                             fs::create_directory(lock.parent_path());
                             fs::permissions(lock.parent_path(), fs::perms(01777));
                             std::ofstream(lock).put('\n');
                             fs::permissions(lock, fs::perms(0600));
                         },
                         Starter::anotherAccount, "it cannot be opened: Permission denied"},
        UnusableLockCase{"NamedPipe",
                         [](const fs::path& lock) {
                             fs::create_directory(lock.parent_path());
                             ASSERT_EQ(::mkfifo(lock.c_str(), 0644), 0) << std::strerror(errno);
                         },
                         Starter::theTests, "it is a named pipe, not a regular file"},
        UnusableLockCase{"DanglingLink",
                         [](const fs::path& lock) {
                             fs::create_directory(lock.parent_path());
                             fs::create_directories(lock.parent_path().parent_path() / "elsewhere");
                             fs::create_symlink(lock.parent_path().parent_path() / "elsewhere" / "target", lock);
                         },
                         Starter::theTests, "it is a symbolic link, which the updater does not follow", true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quarn::updater::e2e
