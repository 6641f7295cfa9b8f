/*
 * Checks how DiskAccessService decides on full disk access by trying the Mail folder of the
 * logged-in user. A fake platform supplies the login name and a temporary directory stands in for
 * the users folder, so each test shapes that folder and then compares both the answer and the
 * logged message. Success, denied access and other errors each have their own message.
 */
#include "core/Services/DiskAccessService.h"
#include "core/tests/CapturedLog.h"
#include "core/tests/FakeMacPlatform.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace quarn {
namespace {

namespace fs = std::filesystem;
using quarn::testing::FakeMacPlatform;
using quarn::testing::TemporaryDirectory;

// A users folder with the logged-in account "examiner" and a second account.
class DiskAccessServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mac.login = "examiner";
        fs::create_directories(users / "examiner/Library");
        // Only the second account has a Mail folder at first, so a service that looked into the
        // wrong account would report access.
        fs::create_directories(users / "colleague/Library/Mail");
    }

    // Makes the service and returns what it logged.
    std::string probe(bool& granted)
    {
        // The captured log also holds what was logged earlier, so only the part added after this
        // point is returned. With a log of 120 characters beforehand, the result starts at
        // position 120.
        const auto logBefore = quarn::testing::capturedLog().size();
        const DiskAccessService service(mac, users.path());
        granted = service.hasFullDiskAccess();
        return quarn::testing::capturedLog().substr(logBefore);
    }

    FakeMacPlatform mac;
    TemporaryDirectory users;
};

TEST_F(DiskAccessServiceTest, AReadableMailFolderOfTheLoggedInUserMeansAccess)
{
    fs::create_directories(users / "examiner/Library/Mail/V10");
    bool granted = false;
    const auto log = probe(granted);
    EXPECT_TRUE(granted);
    EXPECT_NE(log.find("FDA check successful."), std::string::npos) << log;
    EXPECT_EQ(log.find("FDA check error"), std::string::npos) << log;
}

TEST_F(DiskAccessServiceTest, AMissingOrUnlistableMailFolderIsAnErrorWithoutAccess)
{
    // Another account's readable Mail folder does not count: the folder is the
    // logged-in user's.
    struct Case {
        const char* what;
        void (*prepare)(const fs::path& library);
    };
    const Case cases[] = {
        {"no Mail folder", [](const fs::path&) {}},
        {"Mail is a file", [](const fs::path& library) { std::ofstream(library / "Mail") << "not a folder"; }},
        {"Mail links to nowhere", [](const fs::path& library) { fs::create_symlink("gone", library / "Mail"); }},
    };
    for (const auto& [what, prepare] : cases) {
        // Clears what the previous case left, whether file or link; remove_all deletes a link
        // itself and does not follow it.
        fs::remove_all(users / "examiner/Library/Mail");
        prepare(users / "examiner/Library");
        bool granted = true;
        const auto log = probe(granted);
        EXPECT_FALSE(granted) << what;
        EXPECT_NE(log.find("FDA check error: "), std::string::npos) << what << ": " << log;
        EXPECT_EQ(log.find("FDA check successful."), std::string::npos) << what << ": " << log;
    }
}

TEST_F(DiskAccessServiceTest, AnUnreadableMailFolderIsReportedAsAccessDenied)
{
    // Permission bits don't stop the super-user, so the folder would be listed and the denial
    // could not be provoked.
    if (::geteuid() == 0)
        GTEST_SKIP() << "the super-user reads every folder";
    const auto mail = users / "examiner/Library/Mail";
    fs::create_directories(mail);
    fs::permissions(mail, fs::perms::none);

    bool granted = true;
    const auto log = probe(granted);
    // The permissions come back before the expectations so that the temporary directory can be
    // removed even when a check fails.
    fs::permissions(mail, fs::perms::owner_all);

    EXPECT_FALSE(granted);
    // A denial names the folder and must not also appear as a general error.
    EXPECT_NE(log.find("FDA check failed: Access denied to " + mail.string()), std::string::npos) << log;
    EXPECT_EQ(log.find("FDA check error"), std::string::npos) << log;
}

TEST_F(DiskAccessServiceTest, TheAnswerIsKeptUntilChangedAndNotRefreshed)
{
    DiskAccessService service(mac, users.path());
    EXPECT_FALSE(service.hasFullDiskAccess());
    // A grant given after the probe is not seen by this service.
    fs::create_directories(users / "examiner/Library/Mail");
    EXPECT_FALSE(service.hasFullDiskAccess());
    // A new service probes again and finds the folder, which shows that the old answer was kept by
    // the first object alone.
    EXPECT_TRUE(DiskAccessService(mac, users.path()).hasFullDiskAccess());

    service.setHasFullDiskAccess(true);
    EXPECT_TRUE(service.hasFullDiskAccess());
}

} // namespace
} // namespace quarn
