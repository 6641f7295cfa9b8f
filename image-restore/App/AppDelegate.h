#pragma once

#include "image-restore/App/HelperServices.h"
#include "image-restore/Bundle/Bundle.h"
#include "image-restore/CommandLine/CommandLineParser.h"
#include "image-restore/Restore/RestoreRun.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace halvex {

class AboutWindowController;
class ProgressWindow;

// The helper application: its window, the command line and the restore run,
// which works on a thread of its own so that the window stays responsive.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    // terminate ends the application with an exit status; called at most once.
    AppDelegate(Bundle bundle, HelperServices services, std::function<void(int)> terminate);
    ~AppDelegate() override;

    ProgressWindow* mainWindow() const { return mainWindow_.get(); }
    AboutWindowController* aboutWindowController() const { return aboutWindowController_.get(); }

    // Whether a restore run is working (until its end has reached the main thread).
    bool isRestoring() const { return worker_.joinable(); }

    void applicationDidFinishLaunching(int argc, const char* const argv[]);
    std::optional<ArgumentsRecord> parseArgc(int argc, const char* const argv[]);
    void restoreSource(const std::optional<std::string>& source, const std::optional<std::string>& destination,
                       const std::optional<std::string>& bytes);
    // The user (or the system) asks the application to quit.
    void applicationWillTerminate();
    // The progress window's close button: ignored while a restore runs, so
    // that one click never leaves a drive half-written; a quit otherwise.
    void windowShouldClose();

    void showCustomAboutWindow();
    void displayAbout();
    void displayAboutModalThenExit();

private:
    void setWindowTitleFromBundleName();
    void onRestoreFinished(std::optional<int> status);
    void terminate(int status);

    class WindowProgress;

    Bundle bundle_;
    HelperServices services_;
    std::function<void(int)> terminate_;
    bool terminated_ = false;
    bool quitRequested_ = false;
    std::unique_ptr<ProgressWindow> mainWindow_;
    std::unique_ptr<AboutWindowController> aboutWindowController_;
    std::unique_ptr<WindowProgress> progress_;
    std::unique_ptr<RestoreRun> restoreRun_;
    std::thread worker_;
};

} // namespace halvex
