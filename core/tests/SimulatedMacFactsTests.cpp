#include "core/Services/AuthenticationService.h"
#include "core/Services/DiskAccessService.h"
#include "core/Services/FileManagerService.h"
#include "core/Utils/SpotlightUtils.h"
#include "core/Utils/SystemInfo.h"
#include "core/tests/CapturedLog.h"
#include "core/tests/SimulatedMacRoot.h"
#include "platform/ChildProcess.h"
#include "platform/SimulatedMac.h"
#include "platform/sandbox/SandboxBuilder.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <unistd.h>
#include <set>

namespace quarn {
namespace {

using quarn::testing::TemporaryDirectory;

// A simulated Mac with its internal boot disk and an external product drive.
class SimulatedMacFactsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::Sandbox sandbox(root.path());
        platform::SandboxBuilder::addProductDrive(sandbox, "QUARN VESK SSD", "QV2024000123", 128'000'000'000);
        sandbox.save();
    }

    void TearDown() override { AuthenticationService::isBootEnv = false; }

    quarn::testing::SimulatedMacRoot root;
};

TEST_F(SimulatedMacFactsTest, ReadsVersionAndBuild)
{
    const platform::SimulatedMac mac(root.path());
    const auto facts = MacOSInfo(mac, root / "System/Library/CoreServices/SystemVersion.plist").getOSVersionAndBuild();
    ASSERT_TRUE(facts.has_value());
    EXPECT_EQ(facts->version, "14.5.0");
    EXPECT_EQ(facts->build, "23F79");
}

TEST_F(SimulatedMacFactsTest, ListsTheBootVolumeAndTheExternalDrivesVolumes)
{
    const platform::SimulatedMac mac(root.path());
    const auto drives = FileManagerService(mac).fetchMountedDrives();

    const auto boot = std::find_if(drives.begin(), drives.end(), [](const auto& d) { return d.isBootVolume(); });
    ASSERT_NE(boot, drives.end());
    EXPECT_EQ(boot->url(), "/");
    EXPECT_TRUE(boot->isInternal());
    EXPECT_EQ(std::count_if(drives.begin(), drives.end(), [](const auto& d) { return d.isBootVolume(); }), 1);

    const auto live = std::find_if(drives.begin(), drives.end(), [](const auto& d) { return d.name() == "LIVE"; });
    ASSERT_NE(live, drives.end());
    EXPECT_FALSE(live->isInternal());
    EXPECT_FALSE(live->isBootVolume());
    EXPECT_TRUE(live->uuid().has_value());
}

TEST_F(SimulatedMacFactsTest, TheStartupDisksSystemVolumesAreHiddenFromListingsThatSkipHiddenVolumes)
{
    const platform::SimulatedMac mac(root.path());
    const FileManagerService service(mac);
    const auto systemVolumes = std::filesystem::canonical(root.path()) / "System" / "Volumes";
    const std::set<std::filesystem::path> hidden{systemVolumes / "Data", systemVolumes / "Preboot",
                                                 systemVolumes / "VM"};
    auto hiddenAmong = [&](const std::vector<platform::MountedVolume>& volumes) {
        std::set<std::filesystem::path> found;
        for (const auto& volume : volumes)
            if (hidden.contains(volume.mountPoint))
                found.insert(volume.mountPoint);
        return found;
    };

    const auto drives = service.fetchMountedDrives();
    const auto preboot = std::find_if(drives.begin(), drives.end(), [](const auto& d) { return d.name() == "Preboot"; });
    ASSERT_NE(preboot, drives.end());
    EXPECT_EQ(preboot->url(), systemVolumes / "Preboot");
    EXPECT_TRUE(preboot->isInternal());
    EXPECT_FALSE(preboot->isBootVolume());
    for (const char* name : {"Macintosh HD - Data", "VM"})
        EXPECT_TRUE(std::any_of(drives.begin(), drives.end(), [&](const auto& d) { return d.name() == name; })) << name;

    const auto all = service.fetchMountedVolumes({}, platform::VolumeEnumerationOptions::none);
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(all->size(), drives.size());
    EXPECT_EQ(hiddenAmong(*all), hidden);

    const auto visible = service.fetchMountedVolumes({}, platform::VolumeEnumerationOptions::skipHiddenVolumes);
    ASSERT_TRUE(visible.has_value());
    EXPECT_TRUE(hiddenAmong(*visible).empty());
    EXPECT_EQ(visible->size(), all->size() - hidden.size());
    EXPECT_TRUE(std::any_of(visible->begin(), visible->end(), [](const auto& v) { return v.mountPoint == "/"; }));
}

// `macsim add-account <name>` with the password on its standard input; its status and output.
std::pair<int, std::string> addAccountWithMacsim(const std::filesystem::path& root, const std::string& name,
                                                 const std::string& password)
{
    const TemporaryDirectory scratch;
    const auto input = scratch / "password";
    std::ofstream(input) << password << '\n';
    const auto child = platform::ChildProcess::start(
        {(platform::HostPaths::toolsFolder() / "macsim").string(), "add-account", "--root", root.string(), name},
        platform::ChildProcess::Output::pipe, platform::ChildProcess::Output::inherit,
        platform::ChildProcess::Group::inherit, input);
    if (!child)
        return {-1, {}};
    std::string output;
    platform::ChildProcess::readChunks(child->outputDescriptor, [&](std::string_view chunk) { output += chunk; });
    ::close(child->outputDescriptor);
    return {platform::ChildProcess::wait(child->pid), output};
}

TEST_F(SimulatedMacFactsTest, AnAccountAddedWithMacsimAuthenticatesWithItsPasswordOnly)
{
    const auto [status, output] = addAccountWithMacsim(root.path(), "examiner", "correct horse battery");
    ASSERT_EQ(status, 0);
    EXPECT_EQ(output.find("correct horse battery"), std::string::npos);

    // The default account list is the one of the sandbox QUARN_SIM_ROOT names.
    const AuthenticationService service;
    EXPECT_TRUE(service.authenticateUser("examiner", "correct horse battery"));
    EXPECT_FALSE(service.authenticateUser("examiner", "correct horse batter"));
    EXPECT_FALSE(service.authenticateUser("Examiner", "correct horse battery"));
    EXPECT_FALSE(service.authenticateUser("nobody", "correct horse battery"));

    ASSERT_EQ(addAccountWithMacsim(root.path(), "examiner", "staple").first, 0);
    EXPECT_TRUE(service.authenticateUser("examiner", "staple"));
    EXPECT_FALSE(service.authenticateUser("examiner", "correct horse battery"));
    EXPECT_EQ(quarn::testing::capturedLog().find("staple"), std::string::npos);
}

TEST_F(SimulatedMacFactsTest, BootEnvironmentFollowsTheStartVolumesLocation)
{
    const auto logBefore = quarn::testing::capturedLog().size();
    EXPECT_FALSE(AuthenticationService::isBootEnvironment(SysCmdUtility(), root / "System/Installation",
                                                          platform::HostPaths::diskutil()));
    EXPECT_FALSE(AuthenticationService::isBootEnv);
    // The answer came from the tool's description of the start volume, not from a failure.
    const auto log = quarn::testing::capturedLog().substr(logBefore);
    EXPECT_NE(log.find("Device Location:             Internal"), std::string::npos);
    EXPECT_EQ(log.find("Failed to run diskutil info"), std::string::npos);
}

TEST_F(SimulatedMacFactsTest, FullDiskAccessFollowsTheUsersMailFolder)
{
    const platform::SimulatedMac mac(root.path());
    EXPECT_TRUE(DiskAccessService(mac, root / "Users").hasFullDiskAccess());

    std::filesystem::remove_all(root / "Users" / mac.loginName() / "Library" / "Mail");
    EXPECT_FALSE(DiskAccessService(mac, root / "Users").hasFullDiskAccess());
}

TEST_F(SimulatedMacFactsTest, SpotlightIndexingIsAskedOfTheMacsTool)
{
    const platform::SimulatedMac mac(root.path());
    const auto volumes = FileManagerService(mac).fetchMountedVolumes({}, platform::VolumeEnumerationOptions::none);
    ASSERT_TRUE(volumes.has_value());
    ASSERT_FALSE(volumes->empty());
    const SpotlightUtils spotlight;
    for (const auto& volume : *volumes)
        EXPECT_TRUE(spotlight.isEnabled(volume.mountPoint.string()).get()) << volume.mountPoint;
    // The tool knows no volume there and says nothing about indexing.
    EXPECT_FALSE(spotlight.isEnabled("/Volumes/Not Mounted").get());
}

} // namespace
} // namespace quarn
