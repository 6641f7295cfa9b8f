#pragma once

#include "updater/core/Errors/CancellationError.h"
#include "updater/core/Orchestrator/UpdateOrchestrator.h"
#include "updater/core/tests/DiskSandbox.h"

#include <QEventLoop>
#include <QThreadPool>
#include <QTimer>

#include <fstream>
#include <memory>
#include <thread>

namespace quarn::updater::testing {

// A simulated Mac with an orchestrator over it: every outside-world value of
// the updater points into the test's folders, the disk tools are the sandbox's
// stand-ins, and the waits between mount attempts are skipped unless the run
// was asked to stop.
class PipelineSandboxTest : public DiskSandboxTest {
protected:
    UpdaterEnvironment environment(const fs::path& bundle = QUARN_TEST_APP_BUNDLE)
    {
        UpdaterEnvironment result;
        result.platform = &mac;
        result.homeFolder = home.path();
        result.mainBundlePath = bundle;
        result.systemVersionPlist = root() / "System/Library/CoreServices/SystemVersion.plist";
        result.download.cacheDirectory = cacheFolder();
        result.restoreSourceLink = root() / "tmp" / "quarn_src.dd";
        result.wait = [this](std::chrono::nanoseconds duration, std::stop_token stopToken) {
            waits.push_back(duration);
            throwIfCancelled(stopToken);
        };
        return result;
    }

    UpdateOrchestrator& makeOrchestrator(UpdaterEnvironment updaterEnvironment)
    {
        fs::create_directories(updaterEnvironment.restoreSourceLink.parent_path());
        orchestrator = std::make_unique<UpdateOrchestrator>(std::move(updaterEnvironment), logStore);
        return *orchestrator;
    }

    // Runs the main thread's events until the start-up checks have ended
    // (the disk tools may be slow on a busy machine).
    static void finishStartupChecks(UpdateOrchestrator& updater)
    {
        QEventLoop loop;
        QObject::connect(&updater, &UpdateOrchestrator::startupChecksFinished, &loop, &QEventLoop::quit);
        QTimer::singleShot(std::chrono::minutes(2), &loop, &QEventLoop::quit);
        if (updater.currentPhase() == UpdatePhase::startupChecks())
            loop.exec();
        ASSERT_EQ(updater.currentPhase(), UpdatePhase::idle()) << "the start-up checks did not end";
    }

    void runStartupChecks(UpdateOrchestrator& updater)
    {
        updater.runStartupChecks();
        finishStartupChecks(updater);
    }

    fs::path cacheFolder() const { return root() / "private/var/tmp/QUARN_TESSEL_Updater/"; }

    std::string addProductDrive(const std::string& name, const std::string& serial, std::uint64_t size)
    {
        return change([&](platform::Sandbox& sandbox) {
            return platform::SandboxBuilder::addProductDrive(sandbox, name, serial, size);
        });
    }

    std::string addBlankDrive(const std::string& name, const std::string& serial, std::uint64_t size)
    {
        return change([&](platform::Sandbox& sandbox) {
            return platform::SandboxBuilder::addBlankDisk(
                sandbox, platform::SandboxBuilder::BlankKind::external, name, serial, size);
        });
    }

    // Whether `expected` occurs in `lines` in this order, other lines between them allowed.
    static bool containsInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected)
    {
        auto at = lines.begin();
        for (const auto& line : expected) {
            at = std::find(at, lines.end(), line);
            if (at == lines.end())
                return false;
            ++at;
        }
        return true;
    }

    // The log file's lines once it holds `count` of them (its writes are queued),
    // or as they are after a generous time.
    std::vector<std::string> logFileLines(std::size_t count) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            std::vector<std::string> lines;
            std::ifstream file(logStore.logFileURL());
            for (std::string line; std::getline(file, line);)
                lines.push_back(line);
            if (lines.size() >= count || std::chrono::steady_clock::now() >= deadline)
                return lines;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    void TearDown() override
    {
        orchestrator.reset();
        // Background work of the checks uses the fixture's Mac until it ends.
        QThreadPool::globalInstance()->waitForDone();
        DiskSandboxTest::TearDown();
    }

    std::vector<std::chrono::nanoseconds> waits;
    std::unique_ptr<UpdateOrchestrator> orchestrator;
};

} // namespace quarn::updater::testing
