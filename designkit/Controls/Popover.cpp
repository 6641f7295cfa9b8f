#include "designkit/Controls/Popover.h"

namespace quarn::kit {

Popover::Popover(QWidget* parent, std::function<void()> onClose)
    : QFrame(parent, Qt::Popup)
    , onClose_(std::move(onClose))
{
    setFrameShape(QFrame::StyledPanel);
}

void Popover::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    if (onClose_)
        onClose_();
}

} // namespace quarn::kit
