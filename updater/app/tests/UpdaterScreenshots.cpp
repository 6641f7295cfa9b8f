// Writes a PNG of each screen of the updater into the build tree's
// "screenshots" folder, so that anyone can look at them.

#include "updater/app/Views/CompletionView.h"
#include "updater/app/Views/MainView.h"
#include "updater/app/Views/UpdateModeCard.h"
#include "updater/app/Views/UpdateProgressView.h"
#include "updater/app/tests/ViewTestSupport.h"
#include "updater/core/AppState.h"
#include "updater/core/tests/SimulatedMacSandbox.h"

#include <QDir>

namespace quarn::updater::views {
namespace {

using namespace testing;

// Lays `screen` out at the window's default size and saves it as `name`.png.
void saveScreenshot(QWidget& screen, const QString& name)
{
    screen.resize(720, 580);
    screen.show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    const QString folder = QStringLiteral(QUARN_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    ASSERT_TRUE(screen.grab().save(file)) << file.toStdString();
}

class Screenshot : public OrchestratorFixture {
protected:
    void save(QWidget& screen, const QString& name) { saveScreenshot(screen, name); }

    void logSampleRun()
    {
        for (const char* message : {"Starting application startup checks...", "✓ Application location verified",
                                    "✓ macOS 14.5 (23F79)", "Scanning for QUARN VESK USB drives...",
                                    "✓ Found 1 QUARN VESK drive(s)", "⚠ Backup folder already exists, adding a new run"})
            logStore.append(message, "INFO");
        logStore.append("Manifest fetched in 0.4 s", "DEBUG");
        logStore.append("✓ Backed up 12 configuration files", "DEBUG");
    }

    AppState appState;
};

TEST_F(Screenshot, MainWithADrive)
{
    orchestrator.setDetectedDrive(productDrive());
    MainView view(orchestrator, appState, desktop.services());
    save(view, QStringLiteral("main-drive"));
}

TEST_F(Screenshot, MainWithoutADrive)
{
    MainView view(orchestrator, appState, desktop.services());
    save(view, QStringLiteral("main-no-drive"));
}

TEST_F(Screenshot, OfflineMode)
{
    orchestrator.setDetectedDrive(productDrive());
    appState.setTesterModeUnlocked(true);
    appState.setOfflineDMGPath(std::filesystem::path("/Users/tester/Downloads/QUARN_Tessel_26.0.0.dmg"));
    MainView view(orchestrator, appState, desktop.services());
    view.modeCard().setSelectedMode(UpdateMode::offline);
    save(view, QStringLiteral("main-offline"));
}

TEST_F(Screenshot, ProgressMidRun)
{
    logSampleRun();
    runUntil(UpdateStep::download);
    orchestrator.updateStepProgress(UpdateStep::download, 0.42);
    UpdateProgressView view(orchestrator);
    save(view, QStringLiteral("progress"));
}

TEST_F(Screenshot, Success)
{
    runToCompletion();
    CompletionView view(orchestrator, true, desktop.services());
    save(view, QStringLiteral("success"));
}

TEST_F(Screenshot, Failure)
{
    runToCompletion(UpdateError::hashMismatch(std::string(64, 'a'), std::string(64, 'b')));
    CompletionView view(orchestrator, false, desktop.services());
    save(view, QStringLiteral("failure"));
}

// The drive card's forms that only the start-up checks of a Mac lead to.
class SandboxedScreenshot : public updater::testing::OrchestratorSandbox {
protected:
    static void SetUpTestSuite() { kit::QuarnDesignKit::initlize(); }

    void saveMainScreen(const QString& name)
    {
        makeOrchestrator(environment());
        runStartupChecks();
        AppState appState;
        RecordedDesktop desktop;
        MainView view(*orchestrator, appState, desktop.services());
        saveScreenshot(view, name);
    }
};

TEST_F(SandboxedScreenshot, Recovery)
{
    addBlankDrive("SanDisk Extreme", "SD0001", 64'000'000'000ULL);
    saveMainScreen(QStringLiteral("recovery"));
}

TEST_F(SandboxedScreenshot, MultipleDrives)
{
    addProductDrive("QUARN VESK SSD", "QV0001", 128'000'000'000ULL);
    addProductDrive("QUARN VESK Spare", "QV0002", 256'000'000'000ULL);
    saveMainScreen(QStringLiteral("multiple-drives"));
}

} // namespace
} // namespace quarn::updater::views
