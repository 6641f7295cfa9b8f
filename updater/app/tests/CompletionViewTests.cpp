#include "core/Utils/SysCmdUtility.h"
#include "updater/app/ContentView.h"
#include "updater/app/UpdaterWindow.h"
#include "updater/app/Views/CompletionView.h"
#include "updater/app/Views/MainView.h"
#include "updater/app/Views/ScreenHeader.h"
#include "updater/app/Views/UpdateProgressView.h"
#include "updater/app/tests/ViewTestSupport.h"
#include "testing/TextSamples.h"
#include "testing/ThaanaFallback.h"

#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace quarn::updater::views {
namespace {

using namespace testing;

class CompletionScreen : public OrchestratorFixture {
protected:
    // The outcome is passed in, not read from the phase, so a test states it here and checks the
    // orchestrator's phase separately. The error shown still comes from the orchestrator, so the
    // run has to be over before this is called.
    std::unique_ptr<CompletionView> show(bool success)
    {
        auto view = std::make_unique<CompletionView>(orchestrator, success, desktop.services());
        view->show();
        return view;
    }

    // The store writes its file in the background: waits until `text` is in it.
    bool logFileHolds(const QByteArray& text)
    {
        // The file is opened afresh at each poll, so every look sees all that has been written so
        // far; a file that cannot be opened yet counts as not holding the text.
        return processEventsUntil([&] {
            QFile log(QString::fromStdString(logStore.logFileURL().string()));
            return log.open(QIODevice::ReadOnly) && log.readAll().contains(text);
        });
    }

    // The scroll area that holds `widget`, if one does.
    static QScrollArea* scrollAreaAround(const QWidget& widget)
    {
        // The search starts at the parent and returns the nearest scroll area. A null result is
        // meaningful: the backup notice's test uses it to show that the sentence does not scroll
        // with the error.
        for (QWidget* ancestor = widget.parentWidget(); ancestor != nullptr; ancestor = ancestor->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(ancestor))
                return area;
        return nullptr;
    }

    // The helper's whole standard error, as the write step's error carries it:
    // far more lines than the screen has room for.
    // The text as one line of the log file shows it: its line feeds written out.
    static std::string asLogged(std::string text)
    {
        // The four characters put in hold no line feed, so searching again from the same position
        // moves on and the loop ends. A text of "a", a line feed and "b" becomes a\x0ab.
        for (auto at = text.find('\n'); at != std::string::npos; at = text.find('\n', at))
            text.replace(at, 1, "\\x0a");
        return text;
    }

    static std::string longHelperError()
    {
        std::string helperError = "QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-root'";
        for (int line = 2; line <= 60; ++line)
            helperError += "\nParsed arguments, line " + std::to_string(line) + " of the helper's standard error";
        return helperError;
    }

    // Runs until the write step, opens the window at its default size and lets
    // the write fail with `error`; the completion screen the window then shows.
    CompletionView* failTheWriteInAWindow(UpdaterWindow& window, const UpdateError& error)
    {
        // The write step is held while the window opens, so the window first shows the run and
        // changes to the completion screen while visible, as it would for a user.
        runUntil(UpdateStep::write);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Taken before the failure, so that a window growing to fit a long error is noticed when a
        // test compares sizes.
        openedSize = window.size();
        // The failure is set before the step is released; in the other order the step could finish
        // without it.
        steps.fail(UpdateStep::write, error);
        steps.release(UpdateStep::write);
        EXPECT_TRUE(processEventsUntil([&] { return !orchestrator.isRunning(); }));
        // The cast gives null if the window shows another screen, so callers assert on the result
        // before using it.
        auto* view = qobject_cast<CompletionView*>(window.contentView().screen());
        // One more round of events lets pending layout requests take effect before the callers
        // measure positions and heights.
        QCoreApplication::processEvents();
        return view;
    }

    // Set by failTheWriteInAWindow; until then it is an invalid size, so compare against it only
    // after that call.
    QSize openedSize;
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

    // Qt matches window shortcuts only in the active window, so the view is made active before
    // Return is sent to it.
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
        // All the cases share one orchestrator, so each run also has to replace the error left by
        // the run before it.
        steps.fail(UpdateStep::verify, testCase.error);
        runToCompletion();
        ASSERT_EQ(orchestrator.currentPhase(), UpdatePhase::completed(false));
        const auto view = show(false);
        // Names the case in any failure below, since the checks are the same lines for each of
        // them.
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
    // The orchestrator still holds the last case's error. The loop compares the message with
    // errorDescription() itself; this line pins the actual wording once.
    EXPECT_EQ(show(false)->messageLabel().text().toStdString(), "Invalid disk image: /tmp/x.dmg");
}

TEST_F(CompletionScreen, ACancelledRunWithoutAnErrorShowsTheUnknownErrorAndNoSuggestion)
{
    runUntil(UpdateStep::backup);
    orchestrator.cancelUpdate();
    steps.releaseAll();
    ASSERT_TRUE(processEventsUntil([&] { return orchestrator.currentPhase() == UpdatePhase::cancelled(); }));
    // Cancelling a held run leaves no error behind, unlike the UpdateError::cancelled() case
    // above, which is an error and so gets a suggestion. With nothing to describe, the screen uses
    // its general sentence.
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
    // The failure line reaches the file in the background; copying before it is there would put an
    // incomplete log on the clipboard.
    ASSERT_TRUE(logFileHolds("Update failed"));

    QTest::mouseClick(view->copyLogsButton(), Qt::LeftButton);
    EXPECT_TRUE(QApplication::clipboard()->text().contains(QStringLiteral("❌ Update failed: Administrator privileges required")));
    EXPECT_EQ(view->copyLogsButton()->text(), QStringLiteral("Copied!"));
    // Pressed again while the label still says "Copied!", to see what overlapping resets do.
    QTest::mouseClick(view->copyLogsButton(), Qt::LeftButton);
    ASSERT_EQ(desktop.scheduled.size(), 2u) << "each press schedules its own reset";
    EXPECT_EQ(desktop.scheduled[0].first, std::chrono::milliseconds(2000));

    // The test runs the callbacks itself, so no two seconds pass. The first press's reset already
    // restores the label, and the second, coming later, leaves it as it is.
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
    // Without this wait the store could still write the failure line after the file has been
    // overwritten below.
    ASSERT_TRUE(logFileHolds("Update failed"));
    // A file that is not UTF-8 is not copied.
    const auto view = show(false);
    // A known text on the clipboard makes a copy that did nothing visible: it is still there
    // afterwards.
    QApplication::clipboard()->setText(QStringLiteral("untouched"));
    {
        // The bytes 0xff and 0xfe occur nowhere in valid UTF-8. The inner scope closes the file,
        // and so writes it out, before the button reads it.
        QFile bad(QString::fromStdString(logStore.logFileURL().string()));
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write("\xff\xfe not text");
    }
    QTest::mouseClick(view->copyLogsButton(), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("untouched"));
    EXPECT_EQ(view->copyLogsButton()->text(), QStringLiteral("Copy Logs"));

    // Now the file is gone altogether. The empty schedule at the end covers both presses of Copy
    // Logs, the one on the unreadable text and the one on the missing file.
    std::filesystem::remove(logStore.logFileURL());
    QTest::mouseClick(&view->openLogFileButton(), Qt::LeftButton);
    QTest::mouseClick(view->copyLogsButton(), Qt::LeftButton);
    EXPECT_TRUE(desktop.opened.empty());
    EXPECT_TRUE(desktop.scheduled.empty());
}

TEST_F(CompletionScreen, ALongErrorScrollsInsideTheWindowAtItsDefaultSize)
{
    const std::string helperError = longHelperError();
    // The command's error is wrapped on its way to an UpdateError, which adds "Unexpected error: "
    // in front of the command's own description. The assertion below makes sure the text is whole
    // before the screen is judged by it.
    const UpdateError error = asUpdateError(std::make_exception_ptr(SysCmdError::commandFailed(252, helperError)));
    const std::string description = "Unexpected error: Command failed with exit code 252: " + helperError;
    ASSERT_EQ(error.errorDescription(), description);

    // The window opens during the run, at its default size, and the write fails.
    UpdaterWindow window(orchestrator);
    CompletionView* view = failTheWriteInAWindow(window, error);
    ASSERT_NE(view, nullptr);

    EXPECT_EQ(window.size(), openedSize);
    EXPECT_EQ(view->messageLabel().text().toStdString(), description) << "the whole text, not a shortened one";
    // The log keeps the 60-line error on a single line, its line feeds written as \x0a, while the
    // label above shows them as real line breaks.
    EXPECT_TRUE(logFileHolds(QByteArray::fromStdString("❌ Update failed: " + asLogged(description) + "\n")));

    // Headline, error text, suggestion and buttons lie inside the window, in
    // this order, none over another, each at least its natural height.
    QScrollArea* area = scrollAreaAround(view->messageLabel());
    // Without a scroll area the label itself is measured, so the checks of order still report
    // where it lies before the assertion on the area ends the test.
    const QWidget& errorText = area != nullptr ? static_cast<const QWidget&>(*area) : view->messageLabel();
    ASSERT_NE(view->suggestionLabel(), nullptr);
    // Widgets give positions relative to their parents; mapping them all to the window makes the
    // rectangles comparable.
    const auto inWindow = [&](const QWidget& widget) { return QRect(widget.mapTo(&window, QPoint(0, 0)), widget.size()); };
    const QRect windowRect = window.rect();
    const QRect parts[] = {inWindow(view->titleLabel()), inWindow(errorText), inWindow(*view->suggestionLabel()),
                           inWindow(*view->copyLogsButton()), inWindow(view->openLogFileButton()),
                           inWindow(*view->retryButton())};
    for (const QRect& part : parts) {
        EXPECT_TRUE(windowRect.contains(part)) << part.x() << "," << part.y() << " " << part.width() << "x" << part.height();
        EXPECT_FALSE(part.isEmpty());
    }
    // QRect's bottom() is its last row, top + height − 1: a part at y 100 with height 40 ends at
    // 139, and one right below it starts at 140.
    EXPECT_LE(parts[0].bottom(), parts[1].top()) << "the error text runs over the headline";
    EXPECT_LE(parts[1].bottom(), parts[2].top()) << "the error text runs over the suggestion";
    EXPECT_LE(parts[2].bottom(), parts[3].top()) << "the suggestion runs over the buttons";
    EXPECT_GE(view->titleLabel().height(), view->titleLabel().sizeHint().height());
    EXPECT_GE(view->suggestionLabel()->height(), view->suggestionLabel()->heightForWidth(view->suggestionLabel()->width()));
    // The label holds the whole text at its size, none of it cut off.
    EXPECT_GE(view->messageLabel().height(), view->messageLabel().heightForWidth(view->messageLabel().width()));
    ASSERT_NE(area, nullptr) << "the error text is not in a scroll area";

    // The area scrolls through the whole text: its last line comes into view.
    QScrollBar* scroll = area->verticalScrollBar();
    // A maximum of zero would mean that the text fits and there is nothing to scroll, which would
    // make the checks below meaningless.
    ASSERT_GT(scroll->maximum(), 0);
    EXPECT_TRUE(scroll->isVisible());
    scroll->setValue(scroll->maximum());
    QCoreApplication::processEvents();
    const QRect labelInViewport(view->messageLabel().mapTo(area->viewport(), QPoint(0, 0)), view->messageLabel().size());
    // Scrolled to the end, the label's last row has to lie within the viewport; one pixel of
    // leeway is allowed.
    EXPECT_LE(labelInViewport.bottom(), area->viewport()->rect().bottom() + 1);
}

class BackupFolderNotice : public CompletionScreen, public ::testing::WithParamInterface<HomeFolder> {};

// The helper ran on the drive and was killed, leaving its whole output as the
// error: the sentence that names the backup folder stays in view, whole, every
// character of the folder's path however long its folders' names, below the
// scrolling error, and the log's failure line says the same.
TEST_P(BackupFolderNotice, NamesTheBackupFolderWholeInViewBesideALongError)
{
    const std::string backupFolder = "/Users/" + GetParam().folderName + "/QUARN_TESSEL_BACKUP/2026-03-01T09:00:00Z";
    // These two callbacks plant what the notice is about: a manifest naming the backup folder, and
    // the mark that the drive was changed. They have to be registered before failTheWriteInAWindow
    // starts the run.
    steps.onStart(UpdateStep::backup, [&](StepContext& context) {
        context.runValues().backupManifest = BackupManifest{std::chrono::system_clock::now(), backupFolder, "QV2024001234",
            {{"QuarnVesk Resources/Configuration", "LIVE", true, BackupItem::BackupItemStatus::backed_up}}};
    });
    steps.onStart(UpdateStep::write, [](StepContext& context) { context.runValues().driveChanged = true; });
    const UpdateError error = asUpdateError(std::make_exception_ptr(
        SysCmdError::commandFailed(9, longHelperError(), ChildProcess::TerminationReason::uncaughtSignal)));

    UpdaterWindow window(orchestrator);
    CompletionView* view = failTheWriteInAWindow(window, error);
    ASSERT_NE(view, nullptr);

    const std::string notice =
        "The configurations may no longer be on the drive. They are kept in the backup folder " + backupFolder;
    ASSERT_NE(view->configurationsNoticeLabel(), nullptr);
    QLabel& shown = *view->configurationsNoticeLabel();
    EXPECT_EQ(shown.text().toStdString(), notice);
    EXPECT_EQ(view->messageLabel().text().toStdString(), error.errorDescription());
    EXPECT_TRUE(logFileHolds(
        QByteArray::fromStdString("❌ Update failed: " + asLogged(error.errorDescription()) + " — " + notice + "\n")));

    // Not in the error's scroll area, which still scrolls; whole, inside the
    // unchanged window, between the error and the suggestion, above the buttons.
    EXPECT_EQ(window.size(), openedSize);
    QScrollArea* area = scrollAreaAround(view->messageLabel());
    ASSERT_NE(area, nullptr);
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(scrollAreaAround(shown), nullptr) << "the sentence scrolls out of view with the error";
    ASSERT_TRUE(shown.isVisible());
    ASSERT_NE(view->suggestionLabel(), nullptr);
    ASSERT_NE(view->retryButton(), nullptr);
    const auto inWindow = [&](const QWidget& widget) { return QRect(widget.mapTo(&window, QPoint(0, 0)), widget.size()); };
    const QRect noticeRect = inWindow(shown);
    EXPECT_TRUE(window.rect().contains(noticeRect)) << noticeRect.x() << "," << noticeRect.y() << " " << noticeRect.width()
                                                    << "x" << noticeRect.height();
    EXPECT_LE(inWindow(*area).bottom(), noticeRect.top()) << "the error runs over the sentence";
    EXPECT_LE(noticeRect.bottom(), inWindow(*view->suggestionLabel()).top()) << "the sentence runs over the suggestion";
    EXPECT_LE(inWindow(*view->suggestionLabel()).bottom(), inWindow(*view->retryButton()).top())
        << "the suggestion runs over the buttons";
    // Measures the folder name in the label and compares the result with what the parameter
    // claims, so a change of font or width cannot quietly turn the wide case into an ordinary one.
    EXPECT_EQ(GetParam().nameIsWiderThanALineOf(shown), GetParam().namedWiderThanALine) << "not the case it says";
    testing::expectDrawsWhole(shown, QString::fromStdString(notice));
    // A minimum wider than the label would mean that an unbroken folder name pushes at the layout
    // instead of wrapping.
    EXPECT_LE(shown.minimumSizeHint().width(), shown.width()) << "the sentence asks for more room than it has";
}

INSTANTIATE_TEST_SUITE_P(HomeFolders, BackupFolderNotice, ::testing::ValuesIn(homeFolders()),
                         [](const auto& info) { return std::string(info.param.name); });

class ThaanaError : public CompletionScreen, public ::testing::WithParamInterface<quarn::testing::TextSample> {};

// An error quoting a drive or an image named in Thaana is shown whole on the
// completion screen.
TEST_P(ThaanaError, IsShownWhole)
{
    quarn::testing::sayWhetherThaanaFallbackIsNameless();
    // The sample stands in the place of the image's path, so it reaches the label inside the
    // error's sentence, not alone.
    const UpdateError error = UpdateError::dmgInvalid(GetParam().text.toStdString());
    steps.fail(UpdateStep::verify, error);
    runToCompletion();
    ASSERT_EQ(orchestrator.currentPhase(), UpdatePhase::completed(false));
    const auto view = show(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    EXPECT_EQ(view->messageLabel().text().toStdString(), error.errorDescription());
}

INSTANTIATE_TEST_SUITE_P(Thaana, ThaanaError, ::testing::ValuesIn(quarn::testing::thaanaTexts()),
                         [](const auto& info) { return std::string(info.param.name); });

class RootView : public OrchestratorFixture {
protected:
    // Made after the base fixture's orchestrator and desktop and destroyed before them, as it
    // refers to both. It exists before any run starts and follows the phases from there.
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
    // The screen is asked for again after each change of phase, because the root view shows a
    // different widget and an earlier pointer no longer stands for what is shown.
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

    // Clears the finished run so that a second one can start; the same root view then has to go
    // from the failure form back to the progress screen.
    orchestrator.resetSteps();
    runUntil(UpdateStep::download);
    ASSERT_NE(qobject_cast<UpdateProgressView*>(root.screen()), nullptr);
    orchestrator.cancelUpdate();
    // Download is never released here, so the run has to end through the cancellation alone.
    ASSERT_TRUE(processEventsUntil([&] { return !orchestrator.isRunning(); }));
    ASSERT_EQ(orchestrator.currentPhase(), UpdatePhase::cancelled());
    auto* cancelled = qobject_cast<CompletionView*>(root.screen());
    ASSERT_NE(cancelled, nullptr);
    EXPECT_FALSE(cancelled->success());
}

TEST_F(RootView, AWindowOpenedDuringARunKeepsShowingTheRun)
{
    runUntil(UpdateStep::download);
    // Made in the middle of the run, this view has missed the change to the running phase and has
    // to take its screen from the orchestrator's present state. Opening it must not disturb the
    // run or the first view.
    ContentView second(orchestrator, desktop.services());
    second.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(orchestrator.currentPhase(), UpdatePhase::running());
    EXPECT_NE(qobject_cast<UpdateProgressView*>(second.screen()), nullptr);
    EXPECT_NE(qobject_cast<UpdateProgressView*>(root.screen()), nullptr);
}

} // namespace
} // namespace quarn::updater::views
