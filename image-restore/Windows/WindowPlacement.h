#pragma once

#include <QPointF>
#include <QSize>

class QWidget;

namespace halvex {

// Window placement on the main screen, in the platform's screen coordinates:
// origin at the bottom left, y upward. Only the main screen's size counts,
// never its own origin.
//
// Anchors name the point of the window put on the screen's centre:
// 0 bottom-left, 1 bottom-right, 2 top-left, 3 top-right, 4 middle of the top
// edge, 5 middle of the bottom edge, 6 middle of the left edge, 7 middle of the
// right edge, 8 centre. Any other anchor gives the origin (0, 0).
QPointF originForAnchor(int anchor, QSizeF screenSize, QSizeF windowSize);

// The main screen's size; 0 × 0 when there is none.
QSizeF mainScreenSize();

// Moves the window so that its bottom-left origin lies at the given point.
void setWindowOrigin(QWidget& window, QPointF origin, QSizeF screenSize);
// The bottom-left origin of the window as placed now.
QPointF windowOrigin(const QWidget& window, QSizeF screenSize);

void position(QWidget& window, int anchor);
void centerPrecisely(QWidget& window);
void resizeContentToMinimumSize(QWidget& window);

} // namespace halvex
