#include "image-restore/App/AppDelegate.h"
#include "image-restore/App/CmdLineArgs.h"
#include "image-restore/App/QuitSignals.h"
#include "image-restore/Platform/SimulatedMac.h"
#include "platform/ThreadsAtExit.h"

#include <QApplication>
#include <QTimer>

#include <csignal>

int main(int argc, char* argv[])
{
    using namespace halvex;
    quarn::platform::awaitOtherThreadsAtExit();
    // The updater reading our output may be gone (killed during the copy):
    // a log line then fails instead of ending the helper, whose copy goes on
    // and whose status is still its copy's. What we start gets the default.
    std::signal(SIGPIPE, SIG_IGN);
    CmdLineArgs::getInstance().init(argc, argv);

    QApplication application(argc, argv);
    // Closing the window is a quit request that the delegate answers.
    application.setQuitOnLastWindowClosed(false);

    Bundle bundle = Bundle::main();
    HelperServices services = makeHelperServices(bundle);
    AppDelegate delegate(std::move(bundle), std::move(services), [](int status) { QCoreApplication::exit(status); });
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, &delegate, &AppDelegate::applicationWillTerminate);

    QTimer::singleShot(0, &delegate, [&delegate] {
        const CmdLineArgs& arguments = CmdLineArgs::getInstance();
        delegate.applicationDidFinishLaunching(arguments.argc(), arguments.argv());
    });
    return QApplication::exec();
}
