/*
 * Adds a screen by reading the platform's configuration as JSON, appending one entry and setting
 * the whole again; the destructor sets the configuration first read. Both ways go through
 * functions that the platform gives out by name. Where it has none, reading fails the test and
 * setting does nothing.
 */
#include "testing/SmallScreen.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QScreen>
#include <QWidget>
#include <qpa/qplatformnativeinterface.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace quarn::testing {

namespace {

const QString screenName = QStringLiteral("small screen");

// The offscreen platform's screens, as it reads and sets them.
QJsonObject platformScreens()
{
    QPlatformNativeInterface* platform = QGuiApplication::platformNativeInterface();
    // The platform gives an untyped pointer, so the compiler cannot check that this signature
    // matches the function behind it.
    const auto read = reinterpret_cast<QJsonObject (*)(QPlatformNativeInterface*)>(
        platform->nativeResourceForIntegration("configuration"));
    if (read == nullptr)
        ADD_FAILURE() << "the platform " << QGuiApplication::platformName().toStdString() << " sets no screens";
    return read == nullptr ? QJsonObject() : read(platform);
}

void setPlatformScreens(const QJsonObject& screens)
{
    QPlatformNativeInterface* platform = QGuiApplication::platformNativeInterface();
    const auto set = reinterpret_cast<void (*)(QJsonObject, QPlatformNativeInterface*)>(
        platform->nativeResourceForIntegration("setConfiguration"));
    if (set != nullptr)
        set(screens, platform);
}

} // namespace

SmallScreen::SmallScreen()
    : platformBefore_(platformScreens())
{
    // Right of every screen, so that no window of the others lies on it.
    int right = 0;
    // QRect's right() is the last column inside: a screen at 0, 800 wide, gives 799, so the new
    // one starts at 800.
    for (const QScreen* other : QGuiApplication::screens())
        right = std::max(right, other->geometry().right() + 1);
    // A copy, since the destructor needs the configuration as it was.
    QJsonObject withSmall = platformBefore_;
    QJsonArray screens = withSmall[QStringLiteral("screens")].toArray();
    screens.append(QJsonObject{{"name", screenName}, {"x", right}, {"y", 0}, {"width", width}, {"height", height},
                               {"logicalDpi", 96}, {"logicalBaseDpi", 96}, {"dpr", 1}});
    withSmall[QStringLiteral("screens")] = screens;
    setPlatformScreens(withSmall);
    // Setting returns nothing, so the new screen is looked up by its name.
    for (QScreen* added : QGuiApplication::screens()) {
        if (added->name() == screenName)
            screen_ = added;
    }
    if (screen_ == nullptr)
        ADD_FAILURE() << "no screen of " << width << " × " << height << " was added";
}

SmallScreen::~SmallScreen() { setPlatformScreens(platformBefore_); }

void SmallScreen::place(QWidget& window) const
{
    if (screen_ == nullptr)
        return;
    // Positions are shared by all screens, so the top left here lies right of the others, not at
    // 0.
    window.setScreen(screen_);
    window.move(screen_->availableGeometry().topLeft());
}

} // namespace quarn::testing
