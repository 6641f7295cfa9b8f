#pragma once

#include <QFrame>
#include <functional>

namespace quarn::kit {

// Where a popover hangs from its anchor when there is room.
enum class PopoverSide { below, after };

// The top left corner of a popover of `size` beside `anchor` on `side`,
// centred on it, as the platform places one: when it would pass the bottom
// (or trailing) end of `available` it goes to the other side of the anchor if
// there is more room there, and it is shifted along to stay inside `available`.
QPoint popoverPosition(const QRect& anchor, QSize size, PopoverSide side, const QRect& available);

// A frame that floats over its parent's window as a popover does: a click
// outside closes it, and `onClose` hears every closing, whoever caused it.
class Popover : public QFrame {
    Q_OBJECT
public:
    Popover(QWidget* parent, std::function<void()> onClose);

    // Sizes it to its content, moves it beside `anchor` (in the coordinates
    // of `anchorView`), kept on the anchor's screen, and shows it.
    void showBeside(const QWidget* anchorView, const QRect& anchor, PopoverSide side);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    std::function<void()> onClose_;
};

} // namespace quarn::kit
