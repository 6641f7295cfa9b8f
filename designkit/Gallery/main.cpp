/*
 * Sets up the kit once a QApplication exists and before its first widget is built, then shows the
 * gallery and runs the event loop, whose exit code it returns.
 */
#include "designkit/Gallery/ContentView.h"
#include "designkit/QuarnDesignKit.h"
#include "platform/ThreadsAtExit.h"

#include <QApplication>

// The kit's component gallery in a window of its own.
int main(int argc, char** argv)
{
    quarn::platform::awaitOtherThreadsAtExit();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QuarnDesignKit Gallery"));
    quarn::kit::QuarnDesignKit::initlize();

    quarn::kit::ContentView gallery;
    gallery.setWindowTitle(QStringLiteral("QuarnDesignKit"));
    gallery.resize(1000, 800);
    gallery.show();
    return QApplication::exec();
}
