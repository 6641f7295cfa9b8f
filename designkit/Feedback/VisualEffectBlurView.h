#pragma once

#include "designkit/Theme/KitDefaults.h"

#include <QColor>
#include <QWidget>

namespace quarn::kit {

enum class VisualEffectBlendingMode { behindWindow, withinWindow };
enum class VisualEffectState { followsWindowActiveState, active, inactive };

// How a material looks here: a tint laid at some opacity over the blurred
// backdrop. There is no compositor blur, so every material blurs what lies
// behind it inside the window, whatever its blending mode.
struct MaterialLook {
    QColor tint;
    double opacity;
};
MaterialLook materialLook(VisualEffectMaterial material);

// A translucent material behind a host's content: a blurred snapshot of the
// window beneath the view, tinted by its material. It fills the frame it is given.
class VisualEffectBlurView : public QWidget {
    Q_OBJECT
public:
    VisualEffectBlurView(VisualEffectMaterial material, VisualEffectBlendingMode blendingMode,
                         VisualEffectState state, QWidget* parent = nullptr);

    void setMaterial(VisualEffectMaterial material);
    void setBlendingMode(VisualEffectBlendingMode blendingMode);
    void setState(VisualEffectState state);
    VisualEffectMaterial material() const { return material_; }
    VisualEffectBlendingMode blendingMode() const { return blendingMode_; }
    VisualEffectState state() const { return state_; }
    // Whether the backdrop is blurred now: an inactive material shows only its tint.
    bool isEffectActive() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VisualEffectMaterial material_;
    VisualEffectBlendingMode blendingMode_;
    VisualEffectState state_;
    bool capturingBackdrop_ = false;
};

} // namespace quarn::kit
