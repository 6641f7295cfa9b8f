#pragma once

#include "designkit/Controls/Binding.h"
#include "designkit/Theme/Colors.h"
#include "designkit/Theme/KitDefaults.h"

#include <QAbstractButton>
#include <QSizeF>
#include <optional>

class QLabel;
class QVariantAnimation;

namespace quarn::kit {

// The kit's switch style: a track in the tint colour with a sliding knob.
// Its sizes are fixed; only the tint is chosen, and without one the track
// takes the accent colour of the view's palette (QPalette::Highlight, the
// selection colour that Qt 6.4 calls the accent).
class QuarnSwitchWithTint {
public:
    explicit QuarnSwitchWithTint(std::optional<Color> tintColor = std::nullopt) : tintColor_(std::move(tintColor)) {}

    const std::optional<Color>& tintColor() const { return tintColor_; }
    double toggleWidth() const { return toggleWidth_; }
    double toggleHeight() const { return toggleHeight_; }
    double knobPadding() const { return knobPadding_; }
    QSizeF knobSize() const { return knobSize_; }

    // How far the knob sits right of the track's centre when on (left when off).
    double knobTravel() const { return (toggleWidth_ - knobSize_.width()) / 2 - knobPadding_; }

private:
    std::optional<Color> tintColor_;
    double toggleWidth_ = KitDefaults::switchToggleWidth;
    double toggleHeight_ = KitDefaults::switchToggleHeight;
    double knobPadding_ = KitDefaults::switchKnobPadding;
    QSizeF knobSize_{KitDefaults::switchKnobWidth, KitDefaults::switchKnobHeight};
};

// The track and knob of a QuarnSwitch. The knob slides with a short ease
// whenever the value changes, whoever changes it.
class SwitchGraphic : public QWidget {
    Q_OBJECT
public:
    static constexpr int slideMilliseconds = 180;

    SwitchGraphic(QuarnSwitchWithTint style, bool isOn, QWidget* parent = nullptr);

    bool isOn() const { return isOn_; }
    void setOn(bool isOn);
    // Where the knob is drawn, in the graphic's coordinates.
    QRectF knobRect() const;
    QVariantAnimation* slide() const { return slide_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QuarnSwitchWithTint style_;
    bool isOn_;
    QVariantAnimation* slide_;
};

// A labelled on/off switch in the QuarnSwitchWithTint style, bound to the
// owner's flag. The label and the switch are one button: a click on either
// flips the flag.
class QuarnSwitch : public QAbstractButton {
    Q_OBJECT
public:
    QuarnSwitch(const QString& label, Binding<bool>& isOn, QuarnSwitchWithTint style = QuarnSwitchWithTint(),
                QWidget* parent = nullptr);

    QLabel* label() const { return label_; }
    SwitchGraphic* graphic() const { return graphic_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Binding<bool>& isOn_;
    QLabel* label_;
    SwitchGraphic* graphic_;
};

} // namespace quarn::kit
