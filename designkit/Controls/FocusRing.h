#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <limits>
#include <vector>

namespace quarn::kit {

// Shows which kit control has the keyboard focus, as the platform does for
// its own controls: a ring in a shade of the platform palette's highlight
// colour around the control, one point away from it, shaded until it stands
// out from what lies around the control as drawn. The ring lies wholly
// outside the control's rectangle, on an ancestor of the control, so the
// control's own drawing and its size and place in the layout stay as they
// are. It shows only while the control holds a focus that came from the
// keyboard (Tab, Backtab or a shortcut); a focus that a click gave shows
// nothing, so the controls look the same as ever to a mouse user.
class FocusRing : public QObject {
    Q_OBJECT
public:
    static constexpr int gap = 1;       // between the control and the ring
    static constexpr int ringWidth = 2;
    static constexpr int reach = gap + ringWidth; // how far beyond the control the ring ends
    // The contrast the ring's shade keeps with what lies around the control:
    // above the 3:1 asked of a focus indicator, so that the ring keeps that
    // where its curves are smoothed into what lies beside it.
    static constexpr double ringContrast = 4.5;
    // A corner radius that makes the ring as round as it may be, whatever the height.
    static constexpr double capsule = std::numeric_limits<double>::max();

    // Gives `control` a ring that follows its outline, a rectangle rounded by
    // `cornerRadius`, as far as a ring outside its rectangle can. The ring
    // belongs to the control and goes with it.
    static FocusRing* attach(QWidget* control, double cornerRadius);
    ~FocusRing() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FocusRing(QWidget* control, double cornerRadius);

    void show();
    void hide();
    // Puts the ring around the control where it is now.
    void place();
    void watchAncestorsBelow(QWidget* host);
    void stopWatchingAncestors();

    QWidget* control_;
    double cornerRadius_;
    bool fromKeyboard_ = false;
    QPointer<QWidget> overlay_; // drawn on the control's ancestor
    // The control's ancestors up to the widget the ring is drawn on: their
    // moves move the control on it, and that widget's new children must not
    // cover the ring.
    std::vector<QPointer<QWidget>> ancestors_;
};

} // namespace quarn::kit
