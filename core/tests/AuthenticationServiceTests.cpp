/*
 * Exercises password checks against an account record in a temporary folder, and boot environment
 * detection with a shell script in place of diskutil. The first fixture stores one record and then
 * queries a service that reads the same file. The second hands its own folder and script to the
 * detection, so the machine running the tests does not decide the result. Log checks search what
 * the whole test program has logged so far, not just the current test.
 */
#include "core/Services/AuthenticationService.h"
#include "core/tests/CapturedLog.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace quarn {
namespace {

using quarn::testing::TemporaryDirectory;

// The sample account "test" with its password, as the simulated Mac lists it.
class AuthenticationServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Few iterations keep the test quick; the record format is the same.
        const auto record = PasswordRecord::make(samplePassword, {0x51, 0x75, 0x61, 0x72, 0x6e, 0x53, 0x61, 0x6c}, 1000);
        // The service member is constructed before SetUp runs, so the tests rely on accounts.json
        // being read no earlier than the first authenticateUser call.
        platform::AccountList::store(folder / "accounts.json", "test", record);
    }

    static constexpr const char* samplePassword = "lanterns";
    TemporaryDirectory folder;
    // Has to stay below folder: members are initialised in order of declaration, and this path is
    // built from folder.
    AuthenticationService service{std::make_shared<AccountListFile>(folder / "accounts.json")};
};

TEST_F(AuthenticationServiceTest, AcceptsOnlyTheAccountsOwnPassword)
{
    EXPECT_TRUE(service.authenticateUser("test", samplePassword));
    // One near miss lacks the last letter and the other differs only in case, so a prefix match or
    // a case-blind comparison would be caught.
    EXPECT_FALSE(service.authenticateUser("test", "lantern"));
    EXPECT_FALSE(service.authenticateUser("test", "Lanterns"));

    const auto log = quarn::testing::capturedLog();
    EXPECT_NE(log.find("Authentication success."), std::string::npos);
    EXPECT_NE(log.find("Authentication failed: "), std::string::npos);
    EXPECT_EQ(log.find(samplePassword), std::string::npos);
    EXPECT_EQ(log.find("lantern\n"), std::string::npos);
}

TEST_F(AuthenticationServiceTest, AnEmptyPasswordOrAnUnknownNameNeverAuthenticates)
{
    EXPECT_FALSE(service.authenticateUser("test", ""));
    EXPECT_FALSE(service.authenticateUser("nobody", samplePassword));
    // A prefix or another case of the stored name counts as unknown. A missing accounts file has
    // to give false too, not an exception.
    EXPECT_FALSE(service.authenticateUser("tes", samplePassword));
    EXPECT_FALSE(service.authenticateUser("TEST", samplePassword));
    EXPECT_FALSE(AuthenticationService(std::make_shared<AccountListFile>(folder / "missing.json"))
                     .authenticateUser("test", samplePassword));
    EXPECT_EQ(User::sample().userName(), "test");
    EXPECT_EQ(&User::sample(), &User::sample());
}

class BootEnvironmentTest : public ::testing::Test {
protected:
    // The flag is static and outlives the fixture, so a true left by one test would carry over
    // into the next.
    void TearDown() override { AuthenticationService::isBootEnv = false; }

    // The script first creates the file "ran", which shows whether it was started at all, and then
    // runs body. Each call replaces the previous script.
    std::filesystem::path fakeDiskutil(const std::string& body)
    {
        const auto path = folder / "diskutil";
        // The stream is a temporary, so the script is flushed and closed when this statement ends,
        // before it is run.
        std::ofstream(path) << "#!/bin/sh\ntouch '" + (folder / "ran").string() + "'\n" + body;
        ::chmod(path.c_str(), 0755);
        return path;
    }

    bool detect(const std::filesystem::path& diskutil)
    {
        return AuthenticationService::isBootEnvironment(SysCmdUtility(), folder / "System/Installation", diskutil);
    }

    TemporaryDirectory folder;
};

TEST_F(BootEnvironmentTest, TheInstallationFolderAnswersWithoutAskingDiskutil)
{
    std::filesystem::create_directories(folder / "System/Installation");
    EXPECT_TRUE(detect(fakeDiskutil("exit 1\n")));
    EXPECT_TRUE(AuthenticationService::isBootEnv);
    EXPECT_FALSE(std::filesystem::exists(folder / "ran"));
}

TEST_F(BootEnvironmentTest, TheDeviceLocationLineTellsExternalFromInternal)
{
    EXPECT_TRUE(detect(fakeDiskutil("echo '   Device Node:   /dev/disk5s1'; echo '   Device Location:   External'\n")));
    EXPECT_TRUE(AuthenticationService::isBootEnv);

    EXPECT_FALSE(detect(fakeDiskutil("echo '   Device Location:   Internal'\n")));
    EXPECT_FALSE(AuthenticationService::isBootEnv);
    EXPECT_NE(quarn::testing::capturedLog().find("Boot Environment Detected = false"), std::string::npos);

    // Set to true beforehand so that the check below proves detection writes false itself.
    AuthenticationService::isBootEnv = true;
    EXPECT_FALSE(detect(fakeDiskutil("echo 'Protocol: USB'\n")));
    EXPECT_FALSE(AuthenticationService::isBootEnv);

    AuthenticationService::isBootEnv = true;
    // The output says External, but the exit code 1 outweighs it.
    EXPECT_FALSE(detect(fakeDiskutil("echo 'Device Location: External'; exit 1\n")));
    EXPECT_FALSE(AuthenticationService::isBootEnv);
    EXPECT_NE(quarn::testing::capturedLog().find("Failed to run diskutil info Command failed with exit code 1"),
              std::string::npos);
}

} // namespace
} // namespace quarn
