/*
 * Checks how the updater's application object makes and owns its windows, shares one orchestrator
 * among them, and deals with closing, quitting and termination signals. The first fixture gives
 * the application a factory that counts its calls and makes orchestrators whose steps do nothing,
 * so a run ends by itself. The second holds chosen steps, so that a test can act while a run is in
 * a known state. No event loop runs in the test bodies by default, so they deliver deferred
 * deletions themselves, pump events, or run the application's loop with a time limit.
 */
#include "designkit/Theme/Fonts.h"
#include "designkit/Theme/ViewHelpers.h"
#include "platform/SimulatedMac.h"
#include "platform/sandbox/SandboxBuilder.h"
#include "testing/ApplicationRun.h"
#include "testing/TemporaryDirectory.h"
#include "updater/app/ContentView.h"
#include "updater/app/QUARNVESKUpdaterApp.h"
#include "updater/app/UpdaterWindow.h"
#include "updater/app/Views/CompletionView.h"
#include "updater/app/tests/ViewTestSupport.h"
#include "updater/core/Orchestrator/UpdateOrchestrator.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFontDatabase>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

namespace quarn::updater {
namespace {

using namespace std::chrono_literals;

// Counts how often the application makes its orchestrator, whose log goes
// to a home folder of the test's own.
class UpdaterApp : public ::testing::Test {
protected:
    QUARNVESKUpdaterApp::OrchestratorFactory countingFactory()
    {
        // The lambda writes to the counter and hands out the log store of the fixture, so the
        // application made from it must not outlive the fixture; a local variable in the test body
        // meets that.
        return [this] {
            ++orchestratorsMade_;
            UpdateOrchestrator::StepBody nothing = [](StepContext&) {};
            return std::make_unique<UpdateOrchestrator>(UpdaterEnvironment{},
                UpdateOrchestrator::StepBodies{nothing, nothing, nothing, nothing, nothing, nothing, nothing, nothing},
                logStore_);
        };
    }

    int orchestratorsMade_ = 0;

private:
    // Declared before the store, which is built from its path; being destroyed in reverse order,
    // the folder is still there while the store goes away.
    quarn::testing::TemporaryDirectory home_;
    LogStore logStore_{home_.path()};
};

TEST_F(UpdaterApp, RegistersTheKitFontsBeforeAnyWindow)
{
    // This fixture does not initialise the design kit itself, so within the test only the
    // application's constructor can register the fonts checked below.
    QUARNVESKUpdaterApp app(countingFactory());
    EXPECT_TRUE(app.windows().empty());
    EXPECT_EQ(orchestratorsMade_, 0) << "made when the first window asks for it";
    EXPECT_TRUE(QFontDatabase::styles(QStringLiteral("Poppins")).contains(QStringLiteral("SemiBold")));
}

TEST_F(UpdaterApp, TheKitDrawsForTheSystemVersionOfTheMacItRunsOn)
{
    // The version is a setting of the whole process, so it is kept here and put back at the end
    // for the tests that follow.
    const kit::OperatingSystemVersion assumed = kit::runningSystemVersion();
    for (const auto& [productVersion, expected] :
         {std::pair{"26.0", kit::OperatingSystemVersion{26, 0, 0}}, std::pair{"15.4.1", kit::OperatingSystemVersion{15, 4, 1}}}) {
        quarn::testing::TemporaryDirectory sandbox;
        platform::SandboxBuilder::createMac(sandbox.path(), platform::SystemFacts{.productVersion = productVersion});
        const platform::SimulatedMac mac(sandbox.path());
        // Constructing the application over the simulated Mac is what sets the version: "15.4.1"
        // must become {15, 4, 1}, and "26.0", which has no third part, {26, 0, 0}. The Mac is
        // declared first, so it outlives the application that was given its address.
        QUARNVESKUpdaterApp app(countingFactory(), &mac);
        EXPECT_EQ(kit::runningSystemVersion(), expected) << productVersion;
    }
    // Reached even after a mismatch, because the loop uses EXPECT, which does not leave the test.
    kit::setRunningSystemVersion(assumed);
}

TEST_F(UpdaterApp, OpensOneWindowOf720By580WithoutTitleBar)
{
    QUARNVESKUpdaterApp app(countingFactory());
    UpdaterWindow& window = app.openWindow();
    ASSERT_EQ(app.windows().size(), 1u);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.contentView().size(), QSize(720, 580));
    // The window is frameless, so the title strip is part of its own area: its height comes on top
    // of the 580 of the content.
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
    // With an empty minimum the comparisons below would hold for nearly any window, so the test
    // stops here.
    ASSERT_FALSE(contentMinimum.isEmpty());

    window.resize(100, 100);
    EXPECT_GE(window.width(), contentMinimum.width());
    EXPECT_GE(window.height(), contentMinimum.height() + HiddenTitleBar::height);
    // The limit comes from the layout's total, which takes in the strip as well as the content,
    // rather than from a fixed number.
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
    // Addresses are compared, as equal contents would not prove that the windows share one object.
    EXPECT_EQ(&first.contentView().orchestrator(), &second.contentView().orchestrator());
    EXPECT_EQ(&first.contentView().orchestrator(), &app.orchestrator());
    EXPECT_NE(&first.contentView().appState(), &second.contentView().appState()) << "one AppState per window";

    // A run started from one window is the run the other one shows.
    DriveInfo drive;
    drive.name = "QUARN VESK";
    drive.diskNode = drive.physicalDiskNode = "/dev/disk4";
    // The drive is set before the start, so the run has a target; the step bodies are empty and
    // never touch the disk node.
    first.contentView().orchestrator().setDetectedDrive(drive);
    first.contentView().orchestrator().startUpdate(UpdateMode::online);
    // Bounds the wait to ten seconds, so that a run that does not end shows up as a failed check
    // below.
    const QDeadlineTimer limit(10'000);
    while (app.orchestrator().isRunning() && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    // The cast gives null if the second window shows some other screen, hence the check before the
    // screen is used.
    auto* shown = qobject_cast<views::CompletionView*>(second.contentView().screen());
    ASSERT_NE(shown, nullptr) << "the second window did not follow the first one's run";
    EXPECT_TRUE(shown->success());
}

TEST_F(UpdaterApp, NewWindowCommandOpensAnotherWindow)
{
    QUARNVESKUpdaterApp app(countingFactory());
    UpdaterWindow& window = app.openWindow();
    // Emitted directly, without going through a menu. No events are processed before the count, so
    // the application must open the window within the signal.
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
    // Closing only schedules the window's deletion, and no event loop runs here to carry it out.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(app.windows().size(), 1u);
    // The orchestrator must be reused after a window has gone, so the count of one is checked
    // after opening again.
    app.openWindow();
    EXPECT_EQ(orchestratorsMade_, 1);
}

TEST_F(UpdaterApp, CloseButtonOfTheTitleStripClosesTheWindow)
{
    QUARNVESKUpdaterApp app(countingFactory());
    UpdaterWindow& window = app.openWindow();
    // Looked up by object name and clicked as a widget, so the path from the button to the
    // window's closing is tested too.
    auto* close = window.findChild<QWidget*>(QStringLiteral("Close"));
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(app.windows().empty());
}

TEST_F(UpdaterApp, TerminationSignalsQuitItWithoutARunAndOnesItStartedIgnoringStayIgnored)
{
    const auto disposition = [](int signal) {
        // With a null new action, sigaction only reads the current one, so asking changes nothing.
        struct sigaction now {};
        ::sigaction(signal, nullptr, &now);
        return now.sa_handler;
    };
    // As nohup starts a program.
    const auto startedWith = std::signal(SIGHUP, SIG_IGN);
    {
        // The inner scope ends the application before the last checks, which look at what its
        // destructor leaves behind. SIGHUP is already ignored when it is constructed, and must
        // stay so; the hangup raised below therefore has no effect, and the interrupt is what ends
        // the loop.
        QUARNVESKUpdaterApp app(countingFactory());
        app.openWindow();
        EXPECT_EQ(disposition(SIGHUP), SIG_IGN);
        for (const int signal : {SIGTERM, SIGINT})
            EXPECT_NE(disposition(signal), SIG_DFL) << ::sigabbrev_np(signal);

        // With no run, as closing the window does: the application ends.
        EXPECT_EQ(quarn::testing::runApplicationUntilItEnds([] {
            ::raise(SIGHUP);
            ::raise(SIGINT);
        }, 10s), 0);
    }
    for (const int signal : {SIGTERM, SIGINT})
        EXPECT_EQ(disposition(signal), SIG_DFL) << "not given back: " << ::sigabbrev_np(signal);
    EXPECT_EQ(disposition(SIGHUP), SIG_IGN);
    // Dispositions belong to the process, so the earlier one is put back for later tests.
    std::signal(SIGHUP, startedWith);
}

// The application over step bodies the test holds and releases, logging to a
// store of its own.
class UpdaterAppDuringARun : public ::testing::Test {
protected:
    // Runs once before the first test's fixture is built, and so before the application member
    // exists.
    static void SetUpTestSuite() { kit::QuarnDesignKit::initlize(); }

    void TearDown() override
    {
        // Held steps must be let go first, or the wait below could not see the run end. The wait
        // keeps the step bodies and the log store alive until the run no longer needs them.
        steps.releaseAll();
        views::testing::processEventsUntil([this] { return !app.orchestrator().isRunning(); });
    }

    // Starts a run and waits until `step` is running (held).
    void runUntil(UpdateStep step)
    {
        // Held before the start; otherwise the run could pass the step before the hold took
        // effect.
        steps.hold(step);
        app.orchestrator().setDetectedDrive(views::testing::productDrive());
        app.orchestrator().startUpdate(UpdateMode::online);
        waitUntilRunning(step);
    }

    void waitUntilRunning(UpdateStep step)
    {
        ASSERT_TRUE(views::testing::processEventsUntil([&] {
            // Steps count from 1 and the list from 0: the download, step 3, is found at index 2.
            return app.orchestrator().steps()[static_cast<std::size_t>(rawValue(step) - 1)].state == StepState::running;
        }));
    }

    // The alert's title and its buttons, "Title: First | Second"; empty without an alert.
    static std::string alertShown(QMessageBox* alert)
    {
        // Accepts null, which closeAlert() gives when no alert is open, so a missing alert fails a
        // comparison instead of crashing.
        return alert ? (alert->text() + ": " + views::testing::alertButtonTitles(alert).join(" | ")).toStdString()
                     : std::string();
    }

    // Closes the window and carries out its deletion at once; when the close goes through, the
    // reference is dangling afterwards.
    static void closeLater(UpdaterWindow& window)
    {
        window.close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    quarn::testing::TemporaryDirectory home;
    LogStore logStore{home.path()};
    views::testing::SteeredSteps steps;
    // Declared last and so destroyed first: its orchestrator uses the steps and the log store
    // above.
    QUARNVESKUpdaterApp app{[this] {
        return std::make_unique<UpdateOrchestrator>(UpdaterEnvironment{}, steps.bodies(), logStore);
    }};
};

TEST_F(UpdaterAppDuringARun, ClosingTheLastWindowAsksFirstAndTheQuestionFollowsTheRun)
{
    UpdaterWindow& other = app.openWindow();
    UpdaterWindow& last = app.openWindow();
    // Both holds are set before the run starts, so it stops first at the download and, once that
    // is released, again at the write.
    steps.hold(UpdateStep::write);
    runUntil(UpdateStep::download);

    // Another window still shows the run: it closes without a question.
    closeLater(other);
    ASSERT_EQ(app.windows().size(), 1u);

    last.close();
    ASSERT_EQ(alertShown(last.closeAlert()), "Quit While Updating?: Keep Updating | Quit");
    EXPECT_TRUE(last.isVisible());
    EXPECT_EQ(last.closeAlert()->informativeText().toStdString(), CloseAlertText::beforeWriteMessage.toStdString());
    EXPECT_EQ(last.closeAlert()->defaultButton()->text().toStdString(), "Keep Updating");
    QTest::keyClick(last.closeAlert(), Qt::Key_Escape);
    EXPECT_EQ(last.closeAlert(), nullptr);
    EXPECT_TRUE(last.isVisible());
    EXPECT_TRUE(app.orchestrator().hasUpdateTask()) << "Escape keeps updating";

    // An alert still open when the write begins no longer offers Quit.
    last.close();
    ASSERT_EQ(alertShown(last.closeAlert()), "Quit While Updating?: Keep Updating | Quit");
    steps.release(UpdateStep::download);
    waitUntilRunning(UpdateStep::write);
    // Nothing was clicked since the last check: the run reaching the write must by itself change
    // the open alert and take Quit away.
    ASSERT_EQ(alertShown(last.closeAlert()), "The Drive Is Being Written: Keep Updating");
    EXPECT_EQ(last.closeAlert()->informativeText().toStdString(), CloseAlertText::duringWriteMessage.toStdString());
    QTest::mouseClick(views::testing::alertButton(last.closeAlert(), QStringLiteral("Keep Updating")), Qt::LeftButton);
    EXPECT_EQ(last.closeAlert(), nullptr);
    EXPECT_TRUE(last.isVisible());

    // Asked again during the write, the alert closes itself when the run ends.
    last.close();
    ASSERT_EQ(alertShown(last.closeAlert()), "The Drive Is Being Written: Keep Updating");
    steps.release(UpdateStep::write);
    ASSERT_TRUE(views::testing::processEventsUntil([&] { return !app.orchestrator().isRunning(); }));
    EXPECT_EQ(app.orchestrator().currentPhase(), UpdatePhase::completed(true));
    EXPECT_EQ(last.closeAlert(), nullptr);
    EXPECT_TRUE(last.isVisible());

    // With no run, the window closes at once.
    closeLater(last);
    EXPECT_TRUE(app.windows().empty());
}

TEST_F(UpdaterAppDuringARun, QuitBeforeTheWriteStopsTheRunAndTheApplicationEndsWithTheRun)
{
    // The window is deleted while the loop runs; the guarded pointer turns null then and can be
    // checked afterwards.
    QPointer<UpdaterWindow> window = &app.openWindow();
    runUntil(UpdateStep::download);
    window->close();
    ASSERT_NE(window->closeAlert(), nullptr);

    // Chosen while the application's loop runs, as a person does: the loop
    // outlives the window until the held step has finished and the run stopped.
    ASSERT_EQ(quarn::testing::runApplicationUntilItEnds([&] {
        QTest::mouseClick(views::testing::alertButton(window->closeAlert(), QStringLiteral("Quit")), Qt::LeftButton);
        // The release comes 100 ms after the click, so Quit is handled while the download is still
        // held, and the loop has to wait for the run.
        QTimer::singleShot(100ms, &app, [&] { steps.release(UpdateStep::download); });
    }, 10s), 0) << "the application did not end";

    EXPECT_TRUE(window.isNull());
    EXPECT_FALSE(app.orchestrator().isRunning()) << "the application ended before the run";
    EXPECT_EQ(app.orchestrator().currentPhase(), UpdatePhase::cancelled());
    // Quitting does not break off the step under way: the download finishes as a success, and the
    // next step, at index 3, never starts.
    EXPECT_EQ(app.orchestrator().steps()[2].state, StepState::success);
    EXPECT_EQ(app.orchestrator().steps()[3].state, StepState::pending);
    // Taking the last line of an empty log would be undefined, so this check stops the test first.
    ASSERT_FALSE(logStore.logLines().empty());
    EXPECT_TRUE(logStore.logLines().back().ends_with("⚠ Update cancelled by user")) << logStore.logLines().back();
}

} // namespace
} // namespace quarn::updater
