#pragma once

#include <QFrame>
#include <functional>

namespace quarn::kit {

// A frame that floats over its parent's window as a popover does: a click
// outside closes it, and `onClose` hears every closing, whoever caused it.
class Popover : public QFrame {
    Q_OBJECT
public:
    Popover(QWidget* parent, std::function<void()> onClose);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    std::function<void()> onClose_;
};

} // namespace quarn::kit
