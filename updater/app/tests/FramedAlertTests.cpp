// Alerts as a desktop shows them: on a screen of 1024 × 768 under a window
// manager, which frames a window only once it is shown. A tall alert lies
// within the screen with its frame and its buttons; a short one keeps the
// size and the place it was shown at.

#include "updater/app/QUARNVESKUpdaterApp.h"
#include "updater/app/Views/Alert.h"
#include "updater/app/Views/MainView.h"
#include "updater/app/tests/AlertSight.h"
#include "updater/core/Utils/InstanceLock.h"
#include "designkit/QuarnDesignKit.h"
#include "testing/DisplayTestMain.h"
#include "testing/SmallScreen.h"
#include "testing/TextSamples.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace quarn::updater::views {
namespace {

// How long the window manager may take to frame a window, and to answer what
// the window asks of it, beside a heavy load.
constexpr int windowManagerLimit = 60'000;

// The rectangle of `window`'s frame as the X server has it: the window
// manager's frame window, the child of the root window that holds it.
QRect frameOnTheServer(const QWidget& window)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr)
        return {};
    xcb_connection_t* connection = x11->connection();
    auto frame = static_cast<xcb_window_t>(window.winId());
    for (;;) {
        const std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, frame), nullptr), &std::free);
        if (!tree)
            return {};
        if (tree->parent == tree->root || tree->parent == XCB_NONE)
            break;
        frame = tree->parent;
    }
    const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, frame), nullptr), &std::free);
    if (!geometry)
        return {};
    const int border = 2 * geometry->border_width;
    return {geometry->x, geometry->y, geometry->width + border, geometry->height + border};
}

// An alert as the updater shows it: over its window, or in place of its
// windows as a start does.
struct ShownAlert {
    const char* name;
    QString title;
    QString message;
    bool overAWindow;
    friend void PrintTo(const ShownAlert& alert, std::ostream* out) { *out << alert.name; }
};

// The moves and resizes a window gets.
class GeometryChanges : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            ++count;
        return false;
    }
    int count = 0;
};

// Alerts on the virtual display's screen, the kit initialised as in the
// application.
class FramedAlert : public ::testing::Test {
protected:
    FramedAlert() { kit::QuarnDesignKit::initlize(); }

    // Opens an alert as the updater does and waits until the window manager
    // has framed it and made it the active window.
    std::unique_ptr<QDialog> open(const ShownAlert& alert)
    {
        if (alert.overAWindow) {
            window.resize(600, 400);
            window.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        }
        std::unique_ptr<QDialog> box(makeAlert(alert.overAWindow ? &window : nullptr, alert.title, alert.message,
                                               {{QStringLiteral("OK"), QMessageBox::RejectRole, {}}})
                                         .dialog);
        alert.overAWindow ? box->open() : box->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        shownAt = box->geometry();
        box->installEventFilter(&changesOnScreen);
        EXPECT_TRUE(QTest::qWaitFor(
            [&box] { return box->windowHandle()->frameGeometry() != box->geometry() && box->isActiveWindow(); },
            windowManagerLimit))
            << "the window manager did not frame the alert";
        return box;
    }

    // The box's geometry as it was first on the screen, and its changes since.
    QRect shownAt;
    GeometryChanges changesOnScreen;
    QWidget window;
};

// The updater's tall alerts: a message of 200 lines over a window, and the
// alert a start shows in place of its windows for a lock file of a path of
// 1 939 characters, whose folder cannot be made.
std::vector<ShownAlert> tallAlerts()
{
    const QString folder = QStringLiteral("/private/tmp/")
                           + quarn::testing::repeatedTo(QStringLiteral("QUARN_TESSEL_Sandbox_/"), 1900).first(1900);
    const QString lockFile = folder + QStringLiteral("/QUARN_TESSEL_Updater.lock");
    const QString lockMessage = UnusableLockAlertText::message(InstanceLockError(
        lockFile.toStdString(), QStringLiteral("its folder %1 cannot be made: Not a directory").arg(folder).toStdString()));
    return {
        {"twoHundredLines", QStringLiteral("Log"), testing::logTallerThanTheScreen(), true},
        {"lockFileOfALongPath", UnusableLockAlertText::title, lockMessage, false},
    };
}

class TallFramedAlert : public FramedAlert, public ::testing::WithParamInterface<ShownAlert> {};

// Once the window manager has framed it, the alert lies within the screen,
// frame and all, on the X server as Qt has it, its buttons below its message,
// whose every line can be scrolled into sight.
TEST_P(TallFramedAlert, LiesWithinTheScreenWithItsFrameAndButtons)
{
    const ShownAlert& alert = GetParam();
    const std::unique_ptr<QDialog> box = open(alert);
    const QRect available = box->screen()->availableGeometry();
    EXPECT_TRUE(QTest::qWaitFor([&] { return available.contains(frameOnTheServer(*box)); }, windowManagerLimit))
        << "the frame, at " << frameOnTheServer(*box).y() << " and " << frameOnTheServer(*box).height()
        << " px tall, leaves the screen of " << available.height() << " px";
    testing::settle(*box);
    EXPECT_EQ(box->windowHandle()->frameGeometry(), frameOnTheServer(*box));
    const auto* area = box->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0) << "the message does not scroll";
    testing::expectShownWhole(*box, alert.message);
}

INSTANTIATE_TEST_SUITE_P(Updater, TallFramedAlert, ::testing::ValuesIn(tallAlerts()),
                         [](const auto& info) { return std::string(info.param.name); });

// A short alert is framed where it was shown, at the size it was shown at,
// and neither moves nor changes its size once it is on the screen.
TEST_F(FramedAlert, AShortOneKeepsItsSizeAndPlace)
{
    const ShownAlert alert{"eraseConfirmation", AlertText::eraseTitle, AlertText::eraseMessage, true};
    const std::unique_ptr<QDialog> box = open(alert);
    const QRect framed = frameOnTheServer(*box);
    testing::settle(*box);
    EXPECT_EQ(changesOnScreen.count, 0) << "the alert moved or changed its size on the screen";
    EXPECT_EQ(box->geometry(), shownAt);
    EXPECT_EQ(frameOnTheServer(*box), framed);
    EXPECT_EQ(box->windowHandle()->frameGeometry(), framed);
    const auto* area = box->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->verticalScrollBar()->maximum(), 0) << "a short message scrolls";
    testing::expectShownWhole(*box, alert.message);
}

} // namespace
} // namespace quarn::updater::views

int main(int argc, char** argv)
{
    return quarn::testing::runTestsOnAVirtualDisplay(argc, argv, {},
                                                     {.width = quarn::testing::SmallScreen::width,
                                                      .height = quarn::testing::SmallScreen::height,
                                                      .windowManager = true});
}
