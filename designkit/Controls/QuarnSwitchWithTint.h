#pragma once

#include "designkit/Theme/Colors.h"
#include "designkit/Theme/KitDefaults.h"

#include <QSizeF>

namespace quarn::kit {

// The kit's switch style: a track in the tint colour with a sliding knob.
// Its sizes are fixed; only the tint is chosen.
class QuarnSwitchWithTint {
public:
    explicit QuarnSwitchWithTint(Color tintColor) : tintColor_(std::move(tintColor)) {}

    const Color& tintColor() const { return tintColor_; }
    double toggleWidth() const { return toggleWidth_; }
    double toggleHeight() const { return toggleHeight_; }
    double knobPadding() const { return knobPadding_; }
    QSizeF knobSize() const { return knobSize_; }

private:
    Color tintColor_;
    double toggleWidth_ = KitDefaults::switchToggleWidth;
    double toggleHeight_ = KitDefaults::switchToggleHeight;
    double knobPadding_ = KitDefaults::switchKnobPadding;
    QSizeF knobSize_{KitDefaults::switchKnobWidth, KitDefaults::switchKnobHeight};
};

} // namespace quarn::kit
