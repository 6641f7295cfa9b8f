/*
 * Works out where a window goes in coordinates that grow upward from the bottom left, and turns
 * the result into Qt's, which grow downward from the top. position() reads the screen size once
 * and uses it both for the anchor and for the flip, so that the two agree. Placement uses the size
 * with the window frame, as QWidget::move also places the frame.
 */
#include "image-restore/Windows/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace halvex {

namespace {

constexpr int centreAnchor = 8;

QSizeF frameSize(const QWidget& window) { return window.frameGeometry().size(); }

} // namespace

QPointF originForAnchor(int anchor, QSizeF screenSize, QSizeF windowSize)
{
    const qreal midX = screenSize.width() / 2;
    const qreal midY = screenSize.height() / 2;
    const qreal w = windowSize.width();
    const qreal h = windowSize.height();
    // On a 1440 × 900 screen, a 480 × 120 window with anchor 2 gets (720, 330): its top edge is at
    // 330 + 120 = 450, the screen's middle.
    switch (anchor) {
    case 0: return {midX, midY};
    case 1: return {midX - w, midY};
    case 2: return {midX, midY - h};
    case 3: return {midX - w, midY - h};
    case 4: return {midX - w / 2, midY - h};
    case 5: return {midX - w / 2, midY};
    case 6: return {midX, midY - h / 2};
    case 7: return {midX - w, midY - h / 2};
    case centreAnchor: return {midX - w / 2, midY - h / 2};
    default: return {0, 0};
    }
}

QSizeF mainScreenSize()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? QSizeF(screen->size()) : QSizeF(0, 0);
}

void setWindowOrigin(QWidget& window, QPointF origin, QSizeF screenSize)
{
    // Qt counts y downward from the top edge to the window's top edge.
    const qreal top = screenSize.height() - origin.y() - frameSize(window).height();
    window.move(QPointF(origin.x(), top).toPoint());
}

QPointF windowOrigin(const QWidget& window, QSizeF screenSize)
{
    const QPoint topLeft = window.frameGeometry().topLeft();
    return {qreal(topLeft.x()), screenSize.height() - topLeft.y() - frameSize(window).height()};
}

void position(QWidget& window, int anchor)
{
    const QSizeF screen = mainScreenSize();
    setWindowOrigin(window, originForAnchor(anchor, screen, frameSize(window)), screen);
}

void centerPrecisely(QWidget& window) { position(window, centreAnchor); }

void resizeContentToMinimumSize(QWidget& window)
{
    // The resize comes first because centring reads the window's size.
    window.resize(window.minimumSize());
    centerPrecisely(window);
}

} // namespace halvex
