/*
 * Reads a light or dark scheme from a palette and turns the application's palette change event
 * into a signal.
 */
#include "designkit/Theme/ColorScheme.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace quarn::kit {

ColorScheme colorScheme(const QPalette& palette)
{
    const int window = palette.color(QPalette::Active, QPalette::Window).lightness();
    const int text = palette.color(QPalette::Active, QPalette::WindowText).lightness();
    // Equal lightness counts as light.
    return window < text ? ColorScheme::dark : ColorScheme::light;
}

ColorScheme currentColorScheme()
{
    return colorScheme(QGuiApplication::palette());
}

ColorSchemeWatcher::ColorSchemeWatcher()
    : QObject(QCoreApplication::instance())
{
    // The application object must exist before the first call of shared, as the filter is
    // installed on it here.
    QCoreApplication::instance()->installEventFilter(this);
}

ColorSchemeWatcher& ColorSchemeWatcher::shared()
{
    // Owned by the application object, which deletes it on the way out.
    static ColorSchemeWatcher* watcher = new ColorSchemeWatcher;
    return *watcher;
}

bool ColorSchemeWatcher::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ApplicationPaletteChange && watched == QCoreApplication::instance())
        emit paletteChanged();
    // False lets the event go on to the application, which still has to handle it.
    return false;
}

} // namespace quarn::kit
