/*
 * Sets up the simulated Mac that the updater's tests run against, changes its drives, reads back
 * what was logged and takes an orchestrator through its start-up checks. The sandbox on disk is
 * the shared state: the helpers edit it through change(), and QUARN_SIM_ROOT names it while a test
 * runs. An orchestrator must be made before its checks can be awaited, and those are awaited by
 * running the main thread's events. Teardown goes the other way round, from the orchestrator to
 * the Mac to the logger's redirection.
 */
#include "updater/core/tests/SimulatedMacSandbox.h"

#include "core/Utils/QLogger.h"
#include "platform/sandbox/SandboxBuilder.h"
#include "testing/FileContent.h"
#include "updater/core/Errors/CancellationError.h"
#include "updater/core/Services/BackupRunRecords.h"
#include "updater/core/tests/ServiceTestSupport.h"
#include "updater/core/Utils/ISO8601.h"

#include <QEventLoop>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

namespace quarn::updater::testing {

namespace {

// The time stamp the log store's standing clock puts before every line.
constexpr std::string_view loggedTime = "[2026-03-01T09:00:00Z] ";

} // namespace

void LoggedTest::SetUp() { QLogger::redirectForTesting(loggerFolder.path()); }

void LoggedTest::TearDown()
{
    // Lines still queued belong in loggerFolder, so they are written before the redirection
    // changes.
    QLogger::waitUntilWritten();
    QLogger::redirectForTesting({});
}

void SimulatedMacSandbox::SetUp()
{
    // The logger is redirected first, so that what the steps below log already goes to the
    // temporary folder.
    LoggedTest::SetUp();
    ::setenv("QUARN_SIM_ROOT", root().c_str(), 1);
    platform::SandboxBuilder::createMac(root(), {});
}

void SimulatedMacSandbox::TearDown()
{
    LoggedTest::TearDown();
    ::unsetenv("QUARN_SIM_ROOT");
}

std::string SimulatedMacSandbox::addProductDrive(const std::string& name, const std::string& serial, std::uint64_t size)
{
    return change([&](platform::Sandbox& sandbox) {
        return platform::SandboxBuilder::addProductDrive(sandbox, name, serial, size);
    });
}

std::string SimulatedMacSandbox::addBlankDrive(const std::string& name, const std::string& serial, std::uint64_t size)
{
    return change([&](platform::Sandbox& sandbox) {
        return platform::SandboxBuilder::addBlankDisk(
            sandbox, platform::SandboxBuilder::BlankKind::external, name, serial, size);
    });
}

fs::path SimulatedMacSandbox::addInterruptedRun(const std::string& driveSerial,
    std::chrono::system_clock::time_point time, std::string_view savedSettings) const
{
    const fs::path backupRoot = userHome / "QUARN_TESSEL_BACKUP";
    // The folder is named by the run's time, so two runs in one test need different times to get a
    // folder each.
    const fs::path runFolder = backupRoot / iso8601String(time);
    const std::string configuration = "QuarnVesk Resources/Configuration";
    ::quarn::testing::putFile(runFolder / "LIVE" / configuration / "settings.json", savedSettings);
    // The manifest keeps whole seconds: a time of 09:00:00.750 is floored to 09:00:00.
    const BackupManifest manifest{.timestamp = std::chrono::floor<std::chrono::seconds>(time),
        .backupPath = runFolder.string(), .driveSerial = driveSerial,
        .items = {{configuration, "LIVE", true, BackupItem::BackupItemStatus::backed_up}}};
    ::quarn::testing::putFile(runFolder / "manifest.json", manifest.encode());
    // Recorded last, when the saved settings and the manifest are already in the run folder.
    BackupRunRecords(backupRoot).recordWriteBegun(manifest);
    return runFolder;
}

std::string SimulatedMacSandbox::addBootingProductDrive(const std::string& name, const std::string& serial,
    std::uint64_t size)
{
    return change([&](platform::Sandbox& sandbox) {
        const std::string disk = platform::SandboxBuilder::addProductDrive(sandbox, name, serial, size);
        // Only the volume named "SONOMA" on this very disk gives its UUID; without one the boot
        // volume stays as it was, though the boot disk still changes.
        for (const auto& device : sandbox.devices())
            if (device.physicalDisk == disk && device.volume && device.volume->name == "SONOMA")
                sandbox.description().bootVolume = device.volume->uuid;
        sandbox.description().bootDisk = disk;
        // Edits made straight to the description are saved here, before change() closes the
        // sandbox.
        sandbox.save();
        return disk;
    });
}

std::string SimulatedMacSandbox::addDrive(const std::string& mediaName, const std::optional<std::string>& serial,
    std::uint64_t size, const std::vector<platform::PartitionSource>& partitions,
    const std::vector<std::string>& mounted)
{
    return change([&](platform::Sandbox& sandbox) {
        const std::string disk = sandbox.addDisk({"", mediaName, size, false, false, serial});
        // Named after the new disk, so that the layouts of several drives in one test do not
        // overwrite each other, and kept beside the Mac's root, not inside it.
        const fs::path image = folder.path() / (disk + "-layout.img");
        platform::RawImage::write(image, partitions);
        platform::SandboxBuilder::writeOntoDisk(sandbox, disk, image);
        // The identifiers are collected first, so that nothing is mounted while the loop still
        // goes over the devices. Volumes that already have a mount point are left out.
        std::vector<std::string> toMount;
        for (const auto& device : sandbox.devices())
            if (device.physicalDisk == disk && device.volume && device.mountPoint.empty()
                && std::find(mounted.begin(), mounted.end(), device.volume->name) != mounted.end())
                toMount.push_back(device.identifier);
        for (const auto& identifier : toMount)
            sandbox.mount(sandbox.device(identifier));
        return disk;
    });
}

std::string SimulatedMacSandbox::deviceOfVolume(const std::string& disk, const std::string& name)
{
    return change([&](platform::Sandbox& sandbox) {
        for (const auto& device : sandbox.devices())
            if (device.physicalDisk == disk && device.volume && device.volume->name == name)
                return device.identifier;
        // This failure does not end the test: the caller goes on with an empty identifier.
        ADD_FAILURE() << "no volume " << name << " on " << disk;
        return std::string();
    });
}

std::vector<std::string> SimulatedMacSandbox::messages(const std::string& level) const
{
    std::vector<std::string> result;
    // The whole prefix must match, time included: for "INFO" it is "[2026-03-01T09:00:00Z] [INFO]
    // ", and only what follows it is returned. A log store with another clock would yield no
    // messages at all.
    const std::string prefix = std::string(loggedTime) + "[" + level + "] ";
    for (const auto& line : logStore.logLines())
        if (line.starts_with(prefix))
            result.push_back(line.substr(prefix.size()));
    return result;
}

std::vector<std::string> SimulatedMacSandbox::allMessages() const
{
    return loggedLines(logStore);
}

void OrchestratorSandbox::TearDown()
{
    // Destroyed while QUARN_SIM_ROOT still names this Mac and the logger is still redirected; the
    // base class ends both.
    orchestrator.reset();
    // Background work of the checks uses the fixture's Mac until it ends.
    QThreadPool::globalInstance()->waitForDone();
    SimulatedMacSandbox::TearDown();
}

fs::path OrchestratorSandbox::builtAppBundle() { return QUARN_TEST_APP_BUNDLE; }

UpdaterEnvironment OrchestratorSandbox::environment(const fs::path& bundle)
{
    UpdaterEnvironment result;
    // A plain pointer to the fixture's own Mac, so an environment must not be used after the
    // fixture is gone.
    result.platform = &mac;
    result.homeFolder = userHome;
    result.mainBundlePath = bundle;
    result.systemVersionPlist = root() / "System/Library/CoreServices/SystemVersion.plist";
    result.download.cacheDirectory = cacheFolder();
    result.restoreSourceLink = root() / "tmp" / "quarn_src.dd";
    result.wait = [](std::chrono::nanoseconds, std::stop_token stopToken) { throwIfCancelled(stopToken); };
    return result;
}

UpdateOrchestrator& OrchestratorSandbox::makeOrchestrator(UpdaterEnvironment updaterEnvironment)
{
    // Done before the next line, which moves the environment away.
    fs::create_directories(updaterEnvironment.restoreSourceLink.parent_path());
    // A second call destroys the earlier orchestrator, and references returned for it are then no
    // longer valid.
    orchestrator = std::make_unique<UpdateOrchestrator>(std::move(updaterEnvironment), logStore);
    return *orchestrator;
}

void OrchestratorSandbox::awaitStartupChecks(const std::function<void()>& start)
{
    // A failed ASSERT returns from this function only; the calling test runs on unless it checks
    // for the failure itself.
    ASSERT_TRUE(orchestrator) << "no orchestrator: makeOrchestrator() first";
    bool finished = false;
    QEventLoop loop;
    // Connected before start(), so that a signal sent during it is not missed. With the loop as
    // context object, the connection ends with the loop and cannot touch these locals later.
    QObject::connect(orchestrator.get(), &UpdateOrchestrator::startupChecksFinished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(std::chrono::minutes(2), &loop, &QEventLoop::quit);
    start();
    // If the checks ended inside start(), quit() came before exec() and had no effect; entering
    // the loop now would wait for the two-minute timer.
    if (!finished)
        loop.exec();
    ASSERT_TRUE(finished) << "the start-up checks did not end";
    // Checks that end in an error must come back to idle as well, so this holds for the failing
    // cases too.
    ASSERT_EQ(orchestrator->currentPhase(), UpdatePhase::idle());
}

void OrchestratorSandbox::runStartupChecks()
{
    awaitStartupChecks([this] { orchestrator->runStartupChecks(); });
}

} // namespace quarn::updater::testing
