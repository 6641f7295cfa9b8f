/*
 * Connects a progress window, the command line and one restore run on a worker thread, and settles
 * the application's exit status. applicationDidFinishLaunching() shows the window and parses the
 * arguments; a run command goes on to restoreSource(), which starts the thread, while help, about
 * and errors end in terminate(). Progress and the final status come back as queued calls, so the
 * window and the quit flags are handled on the main thread. A quit during a run only asks the run
 * to stop; termination waits until onRestoreFinished() has joined the thread.
 */
#include "image-restore/App/AppDelegate.h"

#include "image-restore/Platform/SystemLog.h"
#include "image-restore/Restore/ExitStatus.h"
#include "image-restore/Windows/AboutWindowController.h"
#include "image-restore/Windows/HelpAlert.h"
#include "image-restore/Windows/ProgressWindow.h"
#include "image-restore/Windows/WindowPlacement.h"

#include <QApplication>
#include <QPointer>
#include <iostream>

namespace halvex {

namespace {

constexpr int topEdgeMiddleAnchor = 4;

} // namespace

// Hands what the restore run reports, on its own thread, to the window on the
// main thread.
class AppDelegate::WindowProgress final : public RestoreProgress {
public:
    explicit WindowProgress(ProgressWindow* window) : window_(window) {}

    void setInitialIndeterminateWithString(const std::string& text) override
    {
        post([text](ProgressWindow& window) { window.setInitialIndeterminateWithString(QString::fromStdString(text)); });
    }
    void setInitialDeterminateWithString(const std::string& text) override
    {
        post([text](ProgressWindow& window) { window.setInitialDeterminateWithString(QString::fromStdString(text)); });
    }
    void onPercentageChanged(std::int64_t percentage) override
    {
        post([percentage](ProgressWindow& window) { window.showPercentage(percentage); });
    }

private:
    template <typename Change>
    void post(Change change)
    {
        // The change carries its own copy of the text or number, so the restore thread can move on
        // before the window applies it. The window is also the context object: Qt discards calls
        // still pending when it is destroyed.
        QMetaObject::invokeMethod(
            window_, [window = window_, change] { change(*window); }, Qt::QueuedConnection);
    }

    ProgressWindow* window_;
};

// progress_ keeps a raw pointer to the window, so mainWindow_ must be built first; the order of
// the members in the class ensures that, not the order written here.
AppDelegate::AppDelegate(Bundle bundle, HelperServices services, std::function<void(int)> terminate)
    : bundle_(std::move(bundle)),
      services_(std::move(services)),
      terminate_(std::move(terminate)),
      mainWindow_(std::make_unique<ProgressWindow>()),
      progress_(std::make_unique<WindowProgress>(mainWindow_.get()))
{
    connect(mainWindow_.get(), &ProgressWindow::showCustomAboutWindow, this, &AppDelegate::showCustomAboutWindow);
    connect(mainWindow_.get(), &ProgressWindow::quitRequested, this, &AppDelegate::applicationWillTerminate);
    connect(mainWindow_.get(), &ProgressWindow::closeRequested, this, &AppDelegate::windowShouldClose);
}

// Destroying a joinable std::thread would end the process, so a working run is asked to quit and
// waited for. This must happen in the body, while restoreRun_ and progress_, which the thread
// uses, still exist.
AppDelegate::~AppDelegate()
{
    if (worker_.joinable()) {
        restoreRun_->requestQuit();
        worker_.join();
    }
}

void AppDelegate::applicationDidFinishLaunching(int argc, const char* const argv[])
{
    setWindowTitleFromBundleName();
    mainWindow_->show();
    position(*mainWindow_, topEdgeMiddleAnchor);
    mainWindow_->raise();
    mainWindow_->activateWindow();

    // No value means that parseArgc() has already answered the command line and requested
    // termination, so no run may start.
    const std::optional<ArgumentsRecord> arguments = parseArgc(argc, argv);
    if (!arguments)
        return;
    restoreSource(arguments->value("pairs.source"), arguments->value("pairs.destination"),
                  arguments->value("pairs.bytes"));
}

std::optional<ArgumentsRecord> AppDelegate::parseArgc(int argc, const char* const argv[])
{
    const CommandLineOutcome outcome = parseCommandLine(argc, argv);
    switch (outcome.kind) {
    case CommandLineOutcome::Kind::rejected:
        std::cerr << "Error: " << outcome.errorMessage << '\n' << outcome.usage << std::endl;
        terminate(toInt(ExitStatus::commandLineRejected));
        return std::nullopt;
    case CommandLineOutcome::Kind::help:
        std::cout << outcome.usage << std::endl;
        showAlertMonospacedBody(QString::fromStdString(bundle_.infoValue("CFBundleName").value_or(std::string())),
                                QString::fromStdString(outcome.usage + '\n'), monospacedFont(bundle_.resourcePath()),
                                mainWindow_.get());
        terminate(toInt(ExitStatus::success));
        return std::nullopt;
    case CommandLineOutcome::Kind::about:
        displayAboutModalThenExit();
        return std::nullopt;
    case CommandLineOutcome::Kind::run:
        break;
    }
    systemLog("Parsed arguments:\n" + outcome.arguments.description());
    return outcome.arguments;
}

void AppDelegate::restoreSource(const std::optional<std::string>& source,
                                const std::optional<std::string>& destination,
                                const std::optional<std::string>& bytes)
{
    // restoreRun_ is never reset, so a delegate restores once: a second call returns here even
    // after the first run has ended.
    if (restoreRun_)
        return;
    restoreRun_ = std::make_unique<RestoreRun>(RestoreEnvironment{.taskRunner = *services_.taskRunner,
                                                                  .makePrivilegedTask = services_.makePrivilegedTask,
                                                                  .clock = *services_.clock,
                                                                  .diskutilPath = services_.diskutilPath,
                                                                  .shellPath = services_.shellPath,
                                                                  .copyToolPath = services_.copyToolPath},
                                               *progress_);
    worker_ = std::thread([this, request = RestoreRequest{source, destination, bytes}] {
        const std::optional<int> status = restoreRun_->run(request);
        // Queued rather than called directly, because onRestoreFinished() joins this very thread
        // and a thread cannot join itself.
        QMetaObject::invokeMethod(this, [this, status] { onRestoreFinished(status); }, Qt::QueuedConnection);
    });
}

void AppDelegate::onRestoreFinished(std::optional<int> status)
{
    // Queueing this call was the thread's last step, so the join is brief. It also turns
    // isRestoring() false, which frees the close button again.
    worker_.join();
    // A status from the run wins over a quit request: if the run reports 251 after being asked to
    // quit, the application ends with 251, not with success.
    if (status)
        terminate(*status);
    else if (quitRequested_)
        terminate(toInt(ExitStatus::success));
    // Otherwise nothing was given to restore: the window stays until the user quits.
}

void AppDelegate::applicationWillTerminate()
{
    if (terminated_ || quitRequested_)
        return;
    // Set before the run is told, and read again in onRestoreFinished() to tell a run that was
    // stopped without a status from one that had nothing to restore.
    quitRequested_ = true;
    if (worker_.joinable()) {
        // The restore ends soon after, with 251 when a copy was running.
        restoreRun_->requestQuit();
        return;
    }
    terminate(toInt(ExitStatus::success));
}

void AppDelegate::windowShouldClose()
{
    if (!isRestoring())
        applicationWillTerminate();
}

void AppDelegate::showCustomAboutWindow() { displayAbout(); }

void AppDelegate::displayAbout()
{
    // Assigning the new controller destroys the previous one, so asking again replaces the about
    // window instead of adding a second.
    aboutWindowController_ = std::make_unique<AboutWindowController>(bundle_);
    systemLog("AboutWindowController initialized successfully");
    aboutWindowController_->show();
    aboutWindowController_->raise();
    aboutWindowController_->activateWindow();
}

void AppDelegate::displayAboutModalThenExit()
{
    mainWindow_->hide();
    aboutWindowController_ = std::make_unique<AboutWindowController>(bundle_);
    aboutWindowController_->exec();
    aboutWindowController_->close();
    terminate(toInt(ExitStatus::success));
}

void AppDelegate::setWindowTitleFromBundleName()
{
    // The display name goes first and the plain bundle name is the fallback; with neither, the
    // window keeps the title it had.
    std::optional<std::string> title = bundle_.infoValue("CFBundleDisplayName");
    if (!title)
        title = bundle_.infoValue("CFBundleName");
    if (title)
        mainWindow_->setWindowTitle(QString::fromStdString(*title));
}

void AppDelegate::terminate(int status)
{
    if (terminated_)
        return;
    // Set before the callback, so that a nested or later call finds it and returns. The first
    // status given is the one reported.
    terminated_ = true;
    terminate_(status);
}

} // namespace halvex
