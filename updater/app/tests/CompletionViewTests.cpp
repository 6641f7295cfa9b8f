#include "updater/app/ContentView.h"
#include "updater/app/Views/CompletionView.h"
#include "updater/app/Views/MainView.h"
#include "updater/app/Views/ScreenHeader.h"
#include "updater/app/Views/UpdateProgressView.h"
#include "updater/app/tests/ViewTestSupport.h"

#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace quarn::updater::views {
namespace {

using namespace testing;

class CompletionScreen : public OrchestratorFixture {
protected:
    std::unique_ptr<CompletionView> show(bool success)
    {
        auto view = std::make_unique<CompletionView>(orchestrator, success, desktop.services());
        view->show();
        return view;
    }

    // The store writes its file in the background: waits until `text` is in it.
    bool logFileHolds(const QByteArray& text)
    {
        return processEventsUntil([&] {
            QFile log(QString::fromStdString(logStore.logFileURL().string()));
            return log.open(QIODevice::ReadOnly) && log.readAll().contains(text);
        });
    }
};

TEST_F(CompletionScreen, SuccessFormSaysCompleteAndReturnQuits)
{
    runToCompletion();
    ASSERT_EQ(orchestrator.currentPhase(), UpdatePhase::completed(true));
    const auto view = show(true);
    EXPECT_EQ(view->titleLabel().text(), QStringLiteral("Update Complete"));
    EXPECT_EQ(view->messageLabel().text(),
              QStringLiteral("Your QUARN VESK drive has been updated successfully.\nYou can safely disconnect it."));
    EXPECT_EQ(view->suggestionLabel(), nullptr);
    EXPECT_EQ(view->header().rule().colors().front(), SystemColor::green());
    EXPECT_EQ(view->copyLogsButton(), nullptr);
    EXPECT_EQ(view->retryButton(), nullptr);
    ASSERT_NE(view->doneButton(), nullptr);
    EXPECT_EQ(view->doneButton()->text(), QStringLiteral("Done"));
    EXPECT_EQ(view->openLogFileButton().text(), QStringLiteral("Open Log File"));

    QApplication::setActiveWindow(view.get());
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(desktop.terminations, 1);
}

TEST_F(CompletionScreen, FailureFormShowsTheErrorAndTheSuggestionForItsCase)
{
    struct Case {
        UpdateError error;
        const char* suggestion;
    };
    const Case cases[] = {
        {UpdateError::downloadFailed(std::make_exception_ptr(std::runtime_error("offline"))),
         "Check your internet connection and try again."},
        {UpdateError::hashMismatch(std::string(64, 'a'), std::string(64, 'b')), "Try deleting the cache and downloading again."},
        {UpdateError::noDriveDetected(),
         "Connect a QUARN VESK USB drive and try again, or select a blank drive in Recovery Mode."},
        {UpdateError::authorizationDenied(), "Run with administrator privileges."},
        {UpdateError::cancelled(), "Check the logs for details."},
        {UpdateError::dmgInvalid("/tmp/x.dmg"), "Check the logs for details."},
    };
    for (const Case& testCase : cases) {
        steps.fail(UpdateStep::verify, testCase.error);
        runToCompletion();
        ASSERT_EQ(orchestrator.currentPhase(), UpdatePhase::completed(false));
        const auto view = show(false);
        SCOPED_TRACE(testCase.error.errorDescription());
        EXPECT_EQ(view->titleLabel().text(), QStringLiteral("Update Failed"));
        EXPECT_EQ(view->messageLabel().text().toStdString(), testCase.error.errorDescription());
        EXPECT_EQ(view->messageLabel().palette().color(QPalette::WindowText), SystemColor::red().resolved());
        ASSERT_NE(view->suggestionLabel(), nullptr);
        EXPECT_EQ(view->suggestionLabel()->text().toStdString(), testCase.suggestion);
        EXPECT_EQ(view->header().rule().colors().front(), SystemColor::red());
        ASSERT_NE(view->copyLogsButton(), nullptr);
        EXPECT_EQ(view->copyLogsButton()->text(), QStringLiteral("Copy Logs"));
        ASSERT_NE(view->retryButton(), nullptr);
        EXPECT_EQ(view->retryButton()->text(), QStringLiteral("Retry"));
        EXPECT_EQ(view->doneButton(), nullptr);
    }
    EXPECT_EQ(show(false)->messageLabel().text().toStdString(), "Invalid disk image: /tmp/x.dmg");
}

TEST_F(CompletionScreen, ACancelledRunWithoutAnErrorShowsTheUnknownErrorAndNoSuggestion)
{
    runUntil(UpdateStep::backup);
    orchestrator.cancelUpdate();
    steps.releaseAll();
    ASSERT_TRUE(processEventsUntil([&] { return orchestrator.currentPhase() == UpdatePhase::cancelled(); }));
    ASSERT_FALSE(orchestrator.error().has_value());
    const auto view = show(false);
    EXPECT_EQ(view->titleLabel().text(), QStringLiteral("Update Failed"));
    EXPECT_EQ(view->messageLabel().text(), QStringLiteral("An unknown error occurred."));
    EXPECT_EQ(view->suggestionLabel(), nullptr);
}

TEST_F(CompletionScreen, CopyLogsPutsTheLogFileOnThePasteboardAndSaysCopiedForTwoSeconds)
{
    runToCompletion(UpdateError::authorizationDenied());
    const auto view = show(false);
    ASSERT_TRUE(logFileHolds("Update failed"));

    QTest::mouseClick(view->copyLogsButton(), Qt::LeftButton);
    EXPECT_TRUE(QApplication::clipboard()->text().contains(QStringLiteral("❌ Update failed: Administrator privileges required")));
    EXPECT_EQ(view->copyLogsButton()->text(), QStringLiteral("Copied!"));
    QTest::mouseClick(view->copyLogsButton(), Qt::LeftButton);
    ASSERT_EQ(desktop.scheduled.size(), 2u) << "each press schedules its own reset";
    EXPECT_EQ(desktop.scheduled[0].first, std::chrono::milliseconds(2000));

    desktop.scheduled[0].second();
    EXPECT_EQ(view->copyLogsButton()->text(), QStringLiteral("Copy Logs"));
    desktop.scheduled[1].second();
    EXPECT_EQ(view->copyLogsButton()->text(), QStringLiteral("Copy Logs"));

    QTest::mouseClick(&view->openLogFileButton(), Qt::LeftButton);
    ASSERT_EQ(desktop.opened.size(), 1u);
    EXPECT_EQ(desktop.opened.front(), QUrl::fromLocalFile(QString::fromStdString(logStore.logFileURL().string())));
}

TEST_F(CompletionScreen, WithoutALogFileCopyAndOpenDoNothing)
{
    runToCompletion(UpdateError::authorizationDenied());
    ASSERT_TRUE(logFileHolds("Update failed"));
    // A file that is not UTF-8 is not copied.
    const auto view = show(false);
    QApplication::clipboard()->setText(QStringLiteral("untouched"));
    {
        QFile bad(QString::fromStdString(logStore.logFileURL().string()));
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write("\xff\xfe not text");
    }
    QTest::mouseClick(view->copyLogsButton(), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("untouched"));
    EXPECT_EQ(view->copyLogsButton()->text(), QStringLiteral("Copy Logs"));

    std::filesystem::remove(logStore.logFileURL());
    QTest::mouseClick(&view->openLogFileButton(), Qt::LeftButton);
    QTest::mouseClick(view->copyLogsButton(), Qt::LeftButton);
    EXPECT_TRUE(desktop.opened.empty());
    EXPECT_TRUE(desktop.scheduled.empty());
}

class RootView : public OrchestratorFixture {
protected:
    ContentView root{orchestrator, desktop.services()};
};

TEST_F(RootView, ShowsTheScreenOfEachPhaseAtItsMinimumSize)
{
    EXPECT_EQ(root.minimumSize(), QSize(680, 560));
    EXPECT_EQ(root.sizeHint(), QSize(720, 580));
    EXPECT_NE(qobject_cast<MainView*>(root.screen()), nullptr);

    runUntil(UpdateStep::backup);
    EXPECT_NE(qobject_cast<UpdateProgressView*>(root.screen()), nullptr);
    steps.releaseAll();
    ASSERT_TRUE(processEventsUntil([&] { return !orchestrator.isRunning(); }));
    auto* completion = qobject_cast<CompletionView*>(root.screen());
    ASSERT_NE(completion, nullptr);
    EXPECT_TRUE(completion->success());
}

TEST_F(RootView, FailedAndCancelledRunsShowTheFailureForm)
{
    runToCompletion(UpdateError::hashMismatch("a", "b"));
    auto* failed = qobject_cast<CompletionView*>(root.screen());
    ASSERT_NE(failed, nullptr);
    EXPECT_FALSE(failed->success());

    orchestrator.resetSteps();
    runUntil(UpdateStep::download);
    ASSERT_NE(qobject_cast<UpdateProgressView*>(root.screen()), nullptr);
    orchestrator.cancelUpdate();
    ASSERT_TRUE(processEventsUntil([&] { return !orchestrator.isRunning(); }));
    ASSERT_EQ(orchestrator.currentPhase(), UpdatePhase::cancelled());
    auto* cancelled = qobject_cast<CompletionView*>(root.screen());
    ASSERT_NE(cancelled, nullptr);
    EXPECT_FALSE(cancelled->success());
}

TEST_F(RootView, AWindowOpenedDuringARunKeepsShowingTheRun)
{
    runUntil(UpdateStep::download);
    ContentView second(orchestrator, desktop.services());
    second.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(orchestrator.currentPhase(), UpdatePhase::running());
    EXPECT_NE(qobject_cast<UpdateProgressView*>(second.screen()), nullptr);
    EXPECT_NE(qobject_cast<UpdateProgressView*>(root.screen()), nullptr);
}

} // namespace
} // namespace quarn::updater::views
