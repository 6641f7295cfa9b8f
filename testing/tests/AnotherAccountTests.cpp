#include "testing/AnotherAccount.h"

#include "testing/FileContent.h"
#include "testing/ProgramRun.h"
#include "testing/TemporaryDirectory.h"
#include "testing/TestRunFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace quarn::testing {
namespace {

namespace fs = std::filesystem;

// LSAN_OPTIONS as the test found it, again once it ends.
class LeakOptionsKept {
public:
    LeakOptionsKept()
    {
        if (const char* value = std::getenv("LSAN_OPTIONS"))
            previous_ = value;
    }
    ~LeakOptionsKept()
    {
        if (previous_)
            ::setenv("LSAN_OPTIONS", previous_->c_str(), 1);
        else
            ::unsetenv("LSAN_OPTIONS");
    }
    LeakOptionsKept(const LeakOptionsKept&) = delete;
    LeakOptionsKept& operator=(const LeakOptionsKept&) = delete;

private:
    std::optional<std::string> previous_;
};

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
    const LeakOptionsKept kept;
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

} // namespace
} // namespace quarn::testing
