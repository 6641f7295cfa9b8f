#pragma once

#include "platform/SimulatedMac.h"
#include "platform/sandbox/RawImage.h"
#include "platform/sandbox/Sandbox.h"
#include "platform/sandbox/SandboxBuilder.h"
#include "testing/TemporaryDirectory.h"
#include "updater/core/LogStore.h"
#include "updater/core/Orchestrator/UpdateOrchestrator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Test fixtures over a simulated Mac, for the core's tests and the screens'
// alike. They make no application object: the test program brings its own
// (the core's tests a QCoreApplication, the screens' a QApplication) before
// anything here runs the main thread's events.
namespace quarn::updater::testing {

namespace fs = std::filesystem;

// The core logger writes into a temporary folder, and every line is written
// before the test ends (the runner logs each tool call).
class LoggedTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    ::quarn::testing::TemporaryDirectory loggerFolder;
};

// A simulated Mac in a temporary folder (an internal boot disk "disk0" whose
// APFS container is "disk1"), named to the stand-in tools for the test, and a
// log store whose lines the test reads.
class SimulatedMacSandbox : public LoggedTest {
protected:
    void SetUp() override;
    void TearDown() override;

    fs::path root() const { return folder.path() / "mac"; }

    // Opens the sandbox for a change; it is closed (and saved) before the tools run.
    template <typename Change>
    auto change(Change&& body)
    {
        platform::Sandbox sandbox(root());
        return body(sandbox);
    }

    // Drives as the Mac's disk tools see them; each returns the disk's identifier.
    std::string addProductDrive(const std::string& name, const std::string& serial, std::uint64_t size);
    std::string addBlankDrive(const std::string& name, const std::string& serial, std::uint64_t size);
    // A product drive the Mac was started from: its "SONOMA" volume is the
    // boot volume, the drive the boot disk.
    std::string addBootingProductDrive(const std::string& name, const std::string& serial, std::uint64_t size);
    // An external USB disk with the given partitions, of which the volumes named
    // in `mounted` are mounted.
    std::string addDrive(const std::string& mediaName, const std::optional<std::string>& serial, std::uint64_t size,
        const std::vector<platform::PartitionSource>& partitions, const std::vector<std::string>& mounted);

    // A configuration backup run folder in the user's home folder, as an
    // update of the drive stopped during its write leaves it: one saved
    // configuration, the settings a product drive holds unless told otherwise,
    // and the record of the write alone. Its path.
    fs::path addInterruptedRun(const std::string& driveSerial, std::chrono::system_clock::time_point time,
        std::string_view savedSettings = platform::SandboxBuilder::productDriveSettings) const;

    // The identifier of the device carrying the named volume on a physical disk.
    std::string deviceOfVolume(const std::string& disk, const std::string& name);

    // The log store's messages of one level, without their time and level.
    std::vector<std::string> messages(const std::string& level = "INFO") const;
    // Every message with its level: "[WARNING] ...".
    std::vector<std::string> allMessages() const;

    ::quarn::testing::TemporaryDirectory folder;
    ::quarn::testing::TemporaryDirectory home;
    // The home folder of the Mac's user, which keeps the updater's backups:
    // `home` itself unless a test gives the user one deeper in it.
    fs::path userHome = home.path();
    // Its clock stands still, so that messages() can strip the time.
    LogStore logStore{home.path(), [] {
                          using namespace std::chrono;
                          return system_clock::time_point(sys_days{2026y / March / 1} + 9h);
                      }};
    platform::SimulatedMac mac{root()};
};

// The simulated Mac with an orchestrator over it: every outside-world value of
// the updater points into the test's folders, the disk tools are the sandbox's
// stand-ins, the bundle is the updater's as built, and the waits between mount
// attempts are skipped unless the run was asked to stop.
class OrchestratorSandbox : public SimulatedMacSandbox {
protected:
    void TearDown() override;

    static fs::path builtAppBundle();
    UpdaterEnvironment environment(const fs::path& bundle = builtAppBundle());
    fs::path cacheFolder() const { return root() / "private/var/tmp/QUARN_TESSEL_Updater/"; }

    // The fixture's orchestrator, made over `updaterEnvironment`.
    UpdateOrchestrator& makeOrchestrator(UpdaterEnvironment updaterEnvironment);

    // Does `start`, which starts the orchestrator's start-up checks, and runs
    // the main thread's events until they have ended (the disk tools may be
    // slow on a busy machine).
    void awaitStartupChecks(const std::function<void()>& start);
    void runStartupChecks();

    std::unique_ptr<UpdateOrchestrator> orchestrator;
};

} // namespace quarn::updater::testing
