#pragma once

#include <QWidget>
#include <limits>

namespace quarn::kit {

// Shows which kit control has the keyboard focus, as the platform does for
// its own controls: a ring in the platform palette's highlight colour (darker
// or lighter where it would not stand out from the window colour) between two
// thin lines of the window colour, so that it stands out from the control's
// fill and from its surroundings alike. It is drawn over the control, along
// its edge, only while the control holds a focus that came from the keyboard
// (Tab, Backtab or a shortcut); a focus that a click gave shows nothing, so
// the controls look the same as ever to a mouse user.
class FocusRing : public QWidget {
    Q_OBJECT
public:
    static constexpr double ringWidth = 2;
    // A corner radius that makes the ring a capsule, whatever the height.
    static constexpr double capsule = std::numeric_limits<double>::max();

    // Gives `control` a ring that follows its outline, a rectangle rounded by
    // `cornerRadius` (at most half its height). The ring is the control's child.
    static FocusRing* attach(QWidget* control, double cornerRadius);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    FocusRing(QWidget* control, double cornerRadius);

    void showIfFromKeyboard();

    QWidget* control_;
    double cornerRadius_;
    bool fromKeyboard_ = false;
};

} // namespace quarn::kit
