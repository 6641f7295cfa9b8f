#include "testing/AnotherAccount.h"

#include "testing/EnvironmentVariableKept.h"
#include "testing/FileContent.h"
#include "testing/ProgramRun.h"
#include "testing/TemporaryDirectory.h"
#include "testing/TestRunFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace quarn::testing {
namespace {

namespace fs = std::filesystem;

// Where a test program finds the suppressions that LSAN_OPTIONS names.
struct SuppressionsPlace {
    const char* name;
    enum class Folder { systemTemporary, testsTemporary } folder;
    fs::perms folderMode;
    // As a program that a test program started meets it: the copy its parent made.
    bool theCopy;
    bool leftAsItIs;
    friend void PrintTo(const SuppressionsPlace& place, std::ostream* out) { *out << place.name; }
};

class LeakSuppressions : public ::testing::TestWithParam<SuppressionsPlace> {};

// Wherever the checkout lies, a program run as another account reads the
// suppressions that LSAN_OPTIONS names once the test main has seen to them,
// and the other options stay: a checkout in a private folder is copied, under
// the system's temporary folder as elsewhere, and a file the account reads
// already, the parent's copy among them, is named as it is.
TEST_P(LeakSuppressions, AreNamedWhereAnotherAccountReadsThem)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the super-user acts as another account";
    const SuppressionsPlace& place = GetParam();
    const TemporaryDirectory checkout = place.folder == SuppressionsPlace::Folder::systemTemporary
                                            ? TemporaryDirectory(systemTemporaryRunFolder())
                                            : TemporaryDirectory();
    fs::permissions(checkout.path(), place.folderMode);
    const std::string content = "leak:libfontconfig\n";
    fs::path suppressions = putFile(checkout / "lsan.supp", content);
    fs::permissions(suppressions, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read
                                      | fs::perms::others_read);
    if (place.theCopy)
        suppressions = copyForAnotherAccount(suppressions);
    const EnvironmentVariableKept kept("LSAN_OPTIONS");
    const std::string before = "suppressions=" + suppressions.string() + ":print_suppressions=0";
    ::setenv("LSAN_OPTIONS", before.c_str(), 1);

    letAnotherAccountReadTheLeakSuppressions();

    const std::string after = std::getenv("LSAN_OPTIONS");
    if (place.leftAsItIs) {
        EXPECT_EQ(after, before);
    }
    ASSERT_TRUE(after.starts_with("suppressions=")) << after;
    ASSERT_TRUE(after.ends_with(":print_suppressions=0")) << after;
    const std::string named = after.substr(after.find('=') + 1, after.rfind(':') - after.find('=') - 1);
    std::vector<std::string> reading = asAnotherAccount;
    reading.insert(reading.end(), {"/bin/cat", named});
    const ProgramRun read = runToItsEnd(reading);
    EXPECT_EQ(read.status, 0) << read.output;
    EXPECT_EQ(read.output, content);
}

constexpr fs::perms privateFolder = fs::perms::owner_all;
constexpr fs::perms openFolder = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                                 | fs::perms::others_read | fs::perms::others_exec;

INSTANTIATE_TEST_SUITE_P(
    Checkouts, LeakSuppressions,
    ::testing::Values(
        SuppressionsPlace{"inAPrivateFolderUnderTheSystemsTemporaryFolder", SuppressionsPlace::Folder::systemTemporary,
                          privateFolder, false, false},
        SuppressionsPlace{"inAPrivateFolderElsewhere", SuppressionsPlace::Folder::testsTemporary, privateFolder, false,
                          false},
        SuppressionsPlace{"inAnOpenFolder", SuppressionsPlace::Folder::systemTemporary, openFolder, false, true},
        SuppressionsPlace{"copiedByTheParentProgram", SuppressionsPlace::Folder::systemTemporary, privateFolder, true,
                          true}),
    [](const auto& info) { return std::string(info.param.name); });

// Writes `text` into the file `path` of /proc, as a map of a user namespace
// is written: in one call.
bool writeProcFile(const char* path, const std::string& text)
{
    const int file = ::open(path, O_WRONLY | O_CLOEXEC);
    const bool written = file >= 0 && ::write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (file >= 0)
        ::close(file);
    return written;
}

// In a child process that is the root of a new user namespace whose setgroups
// is denied, as `unshare -r` makes one: the super-user there, with no other
// account to become. What it wrote, and how it ended.
ProgramRun asTheRootOfAUserNamespace(const std::function<std::string()>& work)
{
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return {-1, std::strerror(errno)};
    const uid_t user = ::geteuid();
    const gid_t group = ::getegid();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        std::string said;
        if (::unshare(CLONE_NEWUSER) != 0)
            said = std::string("no user namespace: ") + std::strerror(errno);
        else if (!writeProcFile("/proc/self/setgroups", "deny")
                 || !writeProcFile("/proc/self/uid_map", "0 " + std::to_string(user) + " 1")
                 || !writeProcFile("/proc/self/gid_map", "0 " + std::to_string(group) + " 1"))
            said = std::string("no map of the user namespace: ") + std::strerror(errno);
        else
            said = work();
        [[maybe_unused]] const auto written = ::write(pipe[1], said.data(), said.size());
        ::_exit(0);
    }
    ::close(pipe[1]);
    ProgramRun run;
    char buffer[512];
    for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        run.output.append(buffer, static_cast<std::size_t>(got));
    ::close(pipe[0]);
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child)
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// The root of a user namespace that may not change its groups is the
// super-user there, yet cannot act as another account: it is told why and
// left as it was, and ends as it would, never aborted.
TEST(ActingAsAnotherAccount, IsToldWhyByARootThatCannotChangeItsGroups)
{
    const ProgramRun run = asTheRootOfAUserNamespace([] {
        if (::geteuid() != 0)
            return std::string("not the super-user of the namespace");
        const auto ids = [] {
            uid_t user[3];
            gid_t group[3];
            ::getresuid(&user[0], &user[1], &user[2]);
            ::getresgid(&group[0], &group[1], &group[2]);
            std::vector<gid_t> groups(static_cast<std::size_t>(::getgroups(0, nullptr)));
            groups.resize(static_cast<std::size_t>(::getgroups(static_cast<int>(groups.size()), groups.data())));
            return std::tuple(std::vector<uid_t>(user, user + 3), std::vector<gid_t>(group, group + 3), groups);
        };
        const auto before = ids();
        std::string said;
        {
            const ActingAsAnotherAccount account;
            said = account.acting() ? "acting" : account.why();
        }
        return ids() == before ? said : said + "; its IDs changed";
    });
    if (run.status == 0 && run.output.starts_with("no user namespace"))
        GTEST_SKIP() << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "cannot act as another account: Operation not permitted");
}

} // namespace
} // namespace quarn::testing
