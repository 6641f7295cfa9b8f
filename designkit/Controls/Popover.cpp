#include "designkit/Controls/Popover.h"

#include <QScreen>
#include <algorithm>

namespace quarn::kit {

namespace {

// The start of a popover of `length` on an axis where the anchor spans
// [`before`, `after`): after the anchor, or before it when that has more room.
int besideOnAxis(int before, int after, int length, int availableStart, int availableEnd)
{
    if (after + length <= availableEnd)
        return after;
    return before - availableStart > availableEnd - after ? before - length : after;
}

// `start` moved just enough for `length` to fit in [`availableStart`, `availableEnd`),
// keeping the start in view when it cannot fit at all.
int keptInside(int start, int length, int availableStart, int availableEnd)
{
    return std::max(std::min(start, availableEnd - length), availableStart);
}

} // namespace

QPoint popoverPosition(const QRect& anchor, QSize size, PopoverSide side, const QRect& available)
{
    const int availableRight = available.x() + available.width();
    const int availableBottom = available.y() + available.height();
    int x = 0;
    int y = 0;
    if (side == PopoverSide::below) {
        x = anchor.x() + (anchor.width() - size.width()) / 2;
        y = besideOnAxis(anchor.y(), anchor.y() + anchor.height(), size.height(), available.y(), availableBottom);
    } else {
        x = besideOnAxis(anchor.x(), anchor.x() + anchor.width(), size.width(), available.x(), availableRight);
        y = anchor.y() + (anchor.height() - size.height()) / 2;
    }
    return {keptInside(x, size.width(), available.x(), availableRight),
            keptInside(y, size.height(), available.y(), availableBottom)};
}

Popover::Popover(QWidget* parent, std::function<void()> onClose)
    : QFrame(parent, Qt::Popup)
    , onClose_(std::move(onClose))
{
    setFrameShape(QFrame::StyledPanel);
}

void Popover::showBeside(const QWidget* anchorView, const QRect& anchor, PopoverSide side)
{
    adjustSize();
    // The window made first, so that its frame counts in what is placed.
    winId();
    const QRect onScreen(anchorView->mapToGlobal(anchor.topLeft()), anchor.size());
    QScreen* screen = anchorView->screen();
    const QRect available = screen ? screen->availableGeometry() : onScreen;
    move(popoverPosition(onScreen, frameSize(), side, available));
    show();
}

void Popover::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    if (onClose_)
        onClose_();
}

} // namespace quarn::kit
