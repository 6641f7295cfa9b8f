#include "designkit/Theme/Fonts.h"
#include "designkit/Theme/ViewHelpers.h"
#include "platform/SimulatedMac.h"
#include "platform/sandbox/SandboxBuilder.h"
#include "testing/TemporaryDirectory.h"
#include "updater/app/ContentView.h"
#include "updater/app/QUARNVESKUpdaterApp.h"
#include "updater/app/UpdaterWindow.h"
#include "updater/app/Views/CompletionView.h"
#include "updater/core/Orchestrator/UpdateOrchestrator.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFontDatabase>
#include <QLayout>
#include <QTest>
#include <gtest/gtest.h>

namespace quarn::updater {
namespace {

// Counts how often the application makes its orchestrator.
class UpdaterApp : public ::testing::Test {
protected:
    QUARNVESKUpdaterApp::OrchestratorFactory countingFactory()
    {
        return [this] {
            ++orchestratorsMade_;
            UpdateOrchestrator::StepBody nothing = [](StepContext&) {};
            return std::make_unique<UpdateOrchestrator>(UpdaterEnvironment{},
                UpdateOrchestrator::StepBodies{nothing, nothing, nothing, nothing, nothing, nothing, nothing, nothing});
        };
    }

    int orchestratorsMade_ = 0;
};

TEST_F(UpdaterApp, RegistersTheKitFontsBeforeAnyWindow)
{
    QUARNVESKUpdaterApp app(countingFactory());
    EXPECT_TRUE(app.windows().empty());
    EXPECT_EQ(orchestratorsMade_, 0) << "made when the first window asks for it";
    EXPECT_TRUE(QFontDatabase::styles(QStringLiteral("Poppins")).contains(QStringLiteral("SemiBold")));
}

TEST_F(UpdaterApp, TheKitDrawsForTheSystemVersionOfTheMacItRunsOn)
{
    const kit::OperatingSystemVersion assumed = kit::runningSystemVersion();
    for (const auto& [productVersion, expected] :
         {std::pair{"26.0", kit::OperatingSystemVersion{26, 0, 0}}, std::pair{"15.4.1", kit::OperatingSystemVersion{15, 4, 1}}}) {
        quarn::testing::TemporaryDirectory sandbox;
        platform::SandboxBuilder::createMac(sandbox.path(), platform::SystemFacts{.productVersion = productVersion});
        const platform::SimulatedMac mac(sandbox.path());
        QUARNVESKUpdaterApp app(countingFactory(), &mac);
        EXPECT_EQ(kit::runningSystemVersion(), expected) << productVersion;
    }
    kit::setRunningSystemVersion(assumed);
}

TEST_F(UpdaterApp, OpensOneWindowOf720By580WithoutTitleBar)
{
    QUARNVESKUpdaterApp app(countingFactory());
    UpdaterWindow& window = app.openWindow();
    ASSERT_EQ(app.windows().size(), 1u);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.contentView().size(), QSize(720, 580));
    EXPECT_EQ(window.size(), QSize(720, 580 + HiddenTitleBar::height));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_NE(window.findChild<HiddenTitleBar*>(), nullptr);
    EXPECT_EQ(orchestratorsMade_, 1);
}

TEST_F(UpdaterApp, WindowCannotShrinkBelowItsContentsMinimum)
{
    QUARNVESKUpdaterApp app(countingFactory());
    UpdaterWindow& window = app.openWindow();
    const QSize contentMinimum = window.contentView().minimumSize();
    ASSERT_FALSE(contentMinimum.isEmpty());

    window.resize(100, 100);
    EXPECT_GE(window.width(), contentMinimum.width());
    EXPECT_GE(window.height(), contentMinimum.height() + HiddenTitleBar::height);
    EXPECT_EQ(window.minimumSize(), window.layout()->totalMinimumSize());

    window.resize(1000, 800);
    EXPECT_EQ(window.size(), QSize(1000, 800)) << "it can be enlarged";
}

TEST_F(UpdaterApp, FurtherWindowsShareTheOneOrchestrator)
{
    QUARNVESKUpdaterApp app(countingFactory());
    UpdaterWindow& first = app.openWindow();
    UpdaterWindow& second = app.openWindow();
    EXPECT_EQ(orchestratorsMade_, 1);
    EXPECT_EQ(&first.contentView().orchestrator(), &second.contentView().orchestrator());
    EXPECT_EQ(&first.contentView().orchestrator(), &app.orchestrator());
    EXPECT_NE(&first.contentView().appState(), &second.contentView().appState()) << "one AppState per window";

    // A run started from one window is the run the other one shows.
    DriveInfo drive;
    drive.name = "QUARN VESK";
    drive.diskNode = drive.physicalDiskNode = "/dev/disk4";
    first.contentView().orchestrator().setDetectedDrive(drive);
    first.contentView().orchestrator().startUpdate(UpdateMode::online);
    const QDeadlineTimer limit(10'000);
    while (app.orchestrator().isRunning() && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    auto* shown = qobject_cast<views::CompletionView*>(second.contentView().screen());
    ASSERT_NE(shown, nullptr) << "the second window did not follow the first one's run";
    EXPECT_TRUE(shown->success());
}

TEST_F(UpdaterApp, NewWindowCommandOpensAnotherWindow)
{
    QUARNVESKUpdaterApp app(countingFactory());
    UpdaterWindow& window = app.openWindow();
    emit window.newWindowRequested();
    EXPECT_EQ(app.windows().size(), 2u);
    EXPECT_EQ(orchestratorsMade_, 1);
}

TEST_F(UpdaterApp, ClosedWindowsLeaveTheGroupButNotTheOrchestrator)
{
    QUARNVESKUpdaterApp app(countingFactory());
    UpdaterWindow& first = app.openWindow();
    app.openWindow();
    first.close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(app.windows().size(), 1u);
    app.openWindow();
    EXPECT_EQ(orchestratorsMade_, 1);
}

TEST_F(UpdaterApp, CloseButtonOfTheTitleStripClosesTheWindow)
{
    QUARNVESKUpdaterApp app(countingFactory());
    UpdaterWindow& window = app.openWindow();
    auto* close = window.findChild<QWidget*>(QStringLiteral("Close"));
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(app.windows().empty());
}

} // namespace
} // namespace quarn::updater
