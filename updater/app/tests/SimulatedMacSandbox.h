#pragma once

#include "core/Utils/QLogger.h"
#include "designkit/QuarnDesignKit.h"
#include "platform/SimulatedMac.h"
#include "platform/sandbox/SandboxBuilder.h"
#include "testing/TemporaryDirectory.h"
#include "updater/core/LogStore.h"
#include "updater/core/Orchestrator/UpdateOrchestrator.h"

#include <QEventLoop>
#include <QThreadPool>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace quarn::updater::views::testing {

namespace fs = std::filesystem;

// A simulated Mac in a temporary folder, named to the stand-in disk tools, and
// a real orchestrator over it whose start-up checks the screens wait for.
class SimulatedMacSandbox : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kit::QuarnDesignKit::initlize(); }

    void SetUp() override
    {
        QLogger::redirectForTesting(loggerFolder.path());
        ::setenv("QUARN_SIM_ROOT", root().c_str(), 1);
        platform::SandboxBuilder::createMac(root(), {});
    }

    void TearDown() override
    {
        orchestrator.reset();
        // Background work of the checks uses the sandbox until it ends.
        QThreadPool::globalInstance()->waitForDone();
        QLogger::waitUntilWritten();
        QLogger::redirectForTesting({});
        ::unsetenv("QUARN_SIM_ROOT");
    }

    fs::path root() const { return folder.path() / "mac"; }
    fs::path cacheFolder() const { return root() / "private/var/tmp/QUARN_TESSEL_Updater"; }

    std::string addProductDrive(const std::string& name, const std::string& serial, std::uint64_t size)
    {
        platform::Sandbox sandbox(root());
        return platform::SandboxBuilder::addProductDrive(sandbox, name, serial, size);
    }

    std::string addBlankDrive(const std::string& name, const std::string& serial, std::uint64_t size)
    {
        platform::Sandbox sandbox(root());
        return platform::SandboxBuilder::addBlankDisk(sandbox, platform::SandboxBuilder::BlankKind::external, name,
                                                      serial, size);
    }

    // The orchestrator over the sandbox; every outside-world value points into the test's folders.
    UpdateOrchestrator& makeOrchestrator()
    {
        UpdaterEnvironment environment;
        environment.platform = &mac;
        environment.homeFolder = home.path();
        environment.mainBundlePath = QUARN_TEST_APP_BUNDLE;
        environment.systemVersionPlist = root() / "System/Library/CoreServices/SystemVersion.plist";
        environment.download.cacheDirectory = cacheFolder();
        environment.restoreSourceLink = root() / "tmp" / "quarn_src.dd";
        fs::create_directories(environment.restoreSourceLink.parent_path());
        orchestrator = std::make_unique<UpdateOrchestrator>(std::move(environment), logStore);
        return *orchestrator;
    }

    // Does `action`, which starts the start-up checks, and runs the main
    // thread's events until they have ended (the disk tools may be slow on a
    // busy machine).
    void awaitStartupChecks(const std::function<void()>& action)
    {
        bool finished = false;
        QEventLoop loop;
        QObject::connect(orchestrator.get(), &UpdateOrchestrator::startupChecksFinished, &loop, [&] {
            finished = true;
            loop.quit();
        });
        QTimer::singleShot(std::chrono::minutes(2), &loop, &QEventLoop::quit);
        action();
        if (!finished)
            loop.exec();
        ASSERT_TRUE(finished) << "the start-up checks did not end";
        ASSERT_EQ(orchestrator->currentPhase(), UpdatePhase::idle());
    }

    void runStartupChecks()
    {
        awaitStartupChecks([this] { orchestrator->runStartupChecks(); });
    }

    ::quarn::testing::TemporaryDirectory loggerFolder;
    ::quarn::testing::TemporaryDirectory folder;
    ::quarn::testing::TemporaryDirectory home;
    LogStore logStore{home.path()};
    platform::SimulatedMac mac{root()};
    std::unique_ptr<UpdateOrchestrator> orchestrator;
};

} // namespace quarn::updater::views::testing
