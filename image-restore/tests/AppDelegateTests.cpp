/*
 * Drives the application delegate and checks the window, the dialogs and the exit status it
 * reports. The fixture builds a delegate whose finish callback stores the status in exitStatus
 * instead of ending the process, so an empty optional means that the application hasn't asked to
 * end. Work that goes on after launch() is awaited by pumping the event loop until a condition
 * holds; modal dialogs block inside launch(), so their closer must be armed beforehand. One test
 * swaps the fake copy for the real tool.
 */
#include "image-restore/App/AppDelegate.h"
#include "image-restore/Windows/AboutWindowController.h"
#include "image-restore/Windows/ProgressWindow.h"
#include "image-restore/Platform/SimulatedMac.h"
#include "image-restore/tests/Fakes.h"
#include "image-restore/tests/SimulatedMacSandbox.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <gtest/gtest.h>

namespace halvex {
namespace {

using testing::FakeClock;
using testing::FakePrivilegedTask;
using testing::FakeTaskRunner;
using testing::FakeTaskScript;

// Moves the bar step by step: each chunk waits until the test lets it through.
class SteppedTask final : public PrivilegedTask {
public:
    int launch() override { return 0; }
    void readOutput(const std::function<void(std::string_view)>& onChunk) override
    {
        for (const char* chunk : {"copied ( 12% )", "copied ( 13% )", "copied ( 13% )"}) {
            std::unique_lock lock(mutex_);
            // Counting the allowances, rather than setting a flag, keeps one that arrives before
            // the reader waits. The wait blocks its thread, so it can't run on the one that pumps
            // events and calls allowNextChunk().
            changed_.wait(lock, [this] { return allowed_ > delivered_ || terminated_; });
            if (terminated_)
                return;
            ++delivered_;
            // The lock is dropped before the callback, so that allowNextChunk() and terminate()
            // don't have to wait for whatever the callback does.
            lock.unlock();
            onChunk(chunk);
        }
    }
    int waitUntilExit() override { return 0; }
    bool isRunning() const override { return true; }
    void terminate() override
    {
        std::lock_guard lock(mutex_);
        terminated_ = true;
        changed_.notify_all();
    }
    void allowNextChunk()
    {
        std::lock_guard lock(mutex_);
        ++allowed_;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int allowed_ = 0;
    int delivered_ = 0;
    bool terminated_ = false;
};

class AppDelegateTest : public ::testing::Test {
protected:
    std::unique_ptr<AppDelegate> makeDelegate(PrivilegedTaskFactory makeTask)
    {
        HelperServices services;
        services.clock = clock;
        services.taskRunner = std::make_shared<FakeTaskRunner>();
        services.makePrivilegedTask = std::move(makeTask);
        services.copyToolPath = "/Bundle/dc3dd";
        // The callback writes to the fixture, which has to outlive the delegate; it does, as the
        // tests hold their delegates in local variables.
        return std::make_unique<AppDelegate>(Bundle(HALVEX_HELPER_BUNDLE), std::move(services),
                                             [this](int status) { exitStatus = status; });
    }

    void launch(AppDelegate& delegate, std::vector<const char*> arguments)
    {
        arguments.insert(arguments.begin(), "HALVEX Image-Restore");
        // Here argc alone marks the end of the arguments, as no null pointer follows them.
        delegate.applicationDidFinishLaunching(static_cast<int>(arguments.size()), arguments.data());
    }

    // Runs the event loop until the condition holds; false after a long wait.
    static bool processEventsUntil(const std::function<bool()>& condition)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (timer.elapsed() > 10000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }

    // Closes the next modal window as soon as it is up, after `inspect` has seen it.
    static void closeModalWhenShown(bool accept, std::function<void(QDialog&)> inspect = {})
    {
        auto* timer = new QTimer;
        // A dialog's exec() runs an event loop of its own, so this timer still fires while the
        // test is blocked in it. It polls every 10 ms until a modal QDialog is active; other modal
        // widgets are passed over.
        QObject::connect(timer, &QTimer::timeout, [timer, accept, inspect] {
            if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                // Once stopped, the timer can't fire again should the inspection or the closing
                // run events. deleteLater() puts off the deletion until the timer's own signal
                // handler has returned.
                timer->stop();
                timer->deleteLater();
                if (inspect)
                    inspect(*modal);
                if (accept)
                    modal->accept();
                else
                    modal->close();
            }
        });
        timer->start(10);
    }

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::optional<int> exitStatus;
};

TEST_F(AppDelegateTest, BarFollowsTheCopyWhileTheWindowStaysResponsive)
{
    // The test keeps a plain pointer to steer the task after ownership has gone to the delegate.
    // The factory captures `owned` by reference, since a lambda holding a unique_ptr couldn't be
    // copied, and it can hand out the task only once.
    auto* task = new SteppedTask;
    std::unique_ptr<PrivilegedTask> owned(task);
    auto delegate = makeDelegate([&owned] { return std::move(owned); });
    launch(*delegate, {"--source", "/tmp/quarn_src.dd", "--destination", "/tmp/drive.dd"});

    QProgressBar* bar = delegate->mainWindow()->progressIndicator();
    ASSERT_TRUE(processEventsUntil([&] { return delegate->mainWindow()->taskDescription()->text().startsWith("Writing"); }));
    EXPECT_EQ(delegate->mainWindow()->taskDescription()->text(),
              "Writing Image from \"Source\" (/tmp/quarn_src.dd) to \"Destination\" (/tmp/drive.dd)");
    EXPECT_EQ(bar->value(), 0);

    // While the copy waits, the main thread keeps handling events.
    bool timerFired = false;
    // A zero timer fires only if the event loop turns, so this fails if the copy's wait holds up
    // the main thread.
    QTimer::singleShot(0, delegate.get(), [&timerFired] { timerFired = true; });
    ASSERT_TRUE(processEventsUntil([&] { return timerFired; }));

    task->allowNextChunk();
    ASSERT_TRUE(processEventsUntil([&] { return bar->value() == 12; }));
    task->allowNextChunk();
    ASSERT_TRUE(processEventsUntil([&] { return bar->value() == 13; }));
    // This chunk repeats 13%, so the bar can't show that it came; the test waits for the exit
    // status that follows the end of the output.
    task->allowNextChunk();
    ASSERT_TRUE(processEventsUntil([&] { return exitStatus.has_value(); }));
    EXPECT_EQ(bar->value(), 13);
    EXPECT_EQ(exitStatus, 0);
    EXPECT_EQ(delegate->mainWindow()->windowTitle(), "HALVEX Image-Restore");
}

TEST_F(AppDelegateTest, QuitDuringTheCopyStopsItAndEndsWith251)
{
    FakePrivilegedTask::Record record;
    auto delegate = makeDelegate([&record]() -> std::unique_ptr<PrivilegedTask> {
        return std::make_unique<FakePrivilegedTask>(FakeTaskScript{.chunks = {"( 7% )"}, .holdOpen = true}, record);
    });
    launch(*delegate, {"--source", "/tmp/a", "--destination", "/tmp/b"});
    ASSERT_TRUE(processEventsUntil([&] { return delegate->mainWindow()->progressIndicator()->value() == 7; }));

    emit delegate->mainWindow()->quitRequested(); // the Quit command
    EXPECT_FALSE(exitStatus.has_value()); // not before the copy has stopped
    ASSERT_TRUE(processEventsUntil([&] { return exitStatus.has_value(); }));
    EXPECT_EQ(exitStatus, 251);
    EXPECT_TRUE(record.terminated);
}

// The real copy tool on a simulated Mac, held at its start until the test
// lets it go, so that the window is closed while the copy runs.
TEST_F(AppDelegateTest, TheCloseButtonLeavesARunningCopyToFinish)
{
    testing::SimulatedMacSandbox mac;
    const std::filesystem::path image = mac / "tmp" / "quarn_src.dd";
    testing::writeRandomFile(image, 3 * 1024 * 1024);
    const std::filesystem::path go = mac / "go";
    const std::filesystem::path gatedTool = mac / "gated-dc3dd";
    // The script prints 1% first, so that the bar shows that the copy has started, and then polls
    // for the go file. The shell's printf turns %% into %, and exec replaces the shell with the
    // real tool, which gets the same arguments.
    std::ofstream(gatedTool) << "#!/bin/sh\n"
                             << "printf 'copied ( 1%% )\\r'\n"
                             << "while [ ! -e '" << go.string() << "' ]; do sleep 0.02; done\n"
                             << "exec '" << HALVEX_COPY_TOOL << "' \"$@\"\n";
    std::filesystem::permissions(gatedTool, std::filesystem::perms::owner_all);

    HelperServices services = makeHelperServices(Bundle(HALVEX_HELPER_BUNDLE));
    services.clock = clock;
    services.taskRunner = std::make_shared<ProcessTaskRunner>(*clock);
    services.copyToolPath = gatedTool.string();
    AppDelegate delegate(Bundle(HALVEX_HELPER_BUNDLE), std::move(services),
                         [this](int status) { exitStatus = status; });
    const std::string destination = "/dev/" + mac.blankDisk;
    launch(delegate, {"--source", image.c_str(), "--destination", destination.c_str()});
    ASSERT_TRUE(processEventsUntil([&] { return delegate.mainWindow()->progressIndicator()->value() == 1; }));

    delegate.mainWindow()->close();
    // Lets anything the close request has queued run before the checks that nothing has ended.
    QCoreApplication::processEvents();
    EXPECT_TRUE(delegate.isRestoring());
    EXPECT_TRUE(delegate.mainWindow()->isVisible());
    EXPECT_FALSE(exitStatus.has_value());

    // Creating the empty file releases the script. The braces matter: std::ofstream(go); would
    // declare a new stream called go.
    std::ofstream{go};
    ASSERT_TRUE(processEventsUntil([&] { return exitStatus.has_value(); }));
    EXPECT_EQ(exitStatus, 0);
    // The comparison covers the image's length, the first 3,145,728 bytes of the disk. Comparing
    // inside EXPECT_TRUE keeps a mismatch from printing both contents.
    EXPECT_TRUE(testing::readAll(mac.diskFile(mac.blankDisk)).substr(0, 3 * 1024 * 1024) == testing::readAll(image));
}

TEST_F(AppDelegateTest, NothingToRestoreStaysOpenUntilQuitOrClosed)
{
    auto delegate = makeDelegate([]() -> std::unique_ptr<PrivilegedTask> { return nullptr; });
    launch(*delegate, {"--source", "", "--destination", "/dev/disk4"});
    ASSERT_TRUE(processEventsUntil([&] { return !delegate->isRestoring(); }));
    // The restore is over but no status has been reported, unlike after a finished copy, where the
    // status follows without any user action.
    EXPECT_FALSE(exitStatus.has_value());
    EXPECT_TRUE(delegate->mainWindow()->isVisible());
    delegate->mainWindow()->close(); // with nothing running, closing is quitting
    ASSERT_TRUE(processEventsUntil([&] { return exitStatus.has_value(); }));
    EXPECT_EQ(exitStatus, 0);
}

TEST_F(AppDelegateTest, HelpAlertEndsWith0OnceDismissed)
{
    auto delegate = makeDelegate([]() -> std::unique_ptr<PrivilegedTask> { return nullptr; });
    QString alertText;
    QString alertFamily;
    // Armed before launch(), which doesn't return while the alert is up. The inspection runs
    // inside that call, so the locals it captures are still alive.
    closeModalWhenShown(true, [&](QDialog& alert) {
        const auto* body = alert.findChild<QPlainTextEdit*>();
        ASSERT_NE(body, nullptr);
        alertText = body->toPlainText();
        // QFontInfo gives the family in fact used, whereas the QFont itself would give back the
        // one asked for even if it were missing.
        alertFamily = QFontInfo(body->font()).family();
    });
    ::testing::internal::CaptureStdout();
    launch(*delegate, {"-h", "--source", "a", "--destination", "b"});
    const std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(output.rfind("Allowed options", 0), 0u);
    EXPECT_EQ(exitStatus, 0);
    EXPECT_TRUE(alertText.startsWith("Allowed options")) << alertText.toStdString();
    // The shipped face, whatever fixed-pitch fonts the machine has.
    EXPECT_EQ(alertFamily, QStringLiteral("Roboto Mono"));
}

TEST_F(AppDelegateTest, ModalAboutEndsWith0OnceClosed)
{
    auto delegate = makeDelegate([]() -> std::unique_ptr<PrivilegedTask> { return nullptr; });
    closeModalWhenShown(false);
    launch(*delegate, {"-?", "--source", "a", "--destination", "b"});
    // No events are pumped before this check: the status has to be set by the time launch()
    // returns.
    EXPECT_EQ(exitStatus, 0);
    EXPECT_FALSE(delegate->mainWindow()->isVisible());
}

TEST_F(AppDelegateTest, AboutFromTheMenuOpensAFreshWindowEachTime)
{
    auto delegate = makeDelegate([]() -> std::unique_ptr<PrivilegedTask> { return nullptr; });
    emit delegate->mainWindow()->showCustomAboutWindow();
    AboutWindowController* first = delegate->aboutWindowController();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    // A QPointer turns null when its object is destroyed. Comparing the old and new addresses
    // wouldn't prove the same, since a new window may reuse the freed address.
    const QPointer<AboutWindowController> firstWatch(first);
    emit delegate->mainWindow()->showCustomAboutWindow();
    EXPECT_TRUE(firstWatch.isNull()) << "the first window was kept";
    ASSERT_NE(delegate->aboutWindowController(), nullptr);
    EXPECT_TRUE(delegate->aboutWindowController()->isVisible());
    EXPECT_FALSE(exitStatus.has_value());
}

TEST_F(AppDelegateTest, RejectedCommandLineEndsWith255)
{
    auto delegate = makeDelegate([]() -> std::unique_ptr<PrivilegedTask> { return nullptr; });
    ::testing::internal::CaptureStderr();
    launch(*delegate, {"--source", "a"});
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(exitStatus, 255);
    EXPECT_NE(errors.find("Error: "), std::string::npos);
    EXPECT_NE(errors.find("Allowed options"), std::string::npos);
}

} // namespace
} // namespace halvex
