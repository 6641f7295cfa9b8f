/*
 * Paints a material by grabbing what the parent shows under the view, shrinking that picture,
 * stretching it back and laying a tint over it. The setters only store a value and ask for a
 * repaint, so the look, the scheme and the window's state are read afresh at each paint. When the
 * effect is not active, the tint alone is painted.
 */
#include "designkit/Feedback/VisualEffectBlurView.h"

#include "designkit/Theme/ColorScheme.h"

#include <QPainter>

namespace quarn::kit {

namespace {

// The backdrop is shrunk by this factor and drawn back smoothly: a cheap,
// even blur.
constexpr int blurFactor = 8;

} // namespace

// The light, dark, hudWindow and selection materials keep their tint in either scheme; the rest
// switch between the near-white and the near-black one. A sheet in the dark scheme, for example,
// is the near-black tint at 0.6.
MaterialLook materialLook(VisualEffectMaterial material)
{
    const bool dark = currentColorScheme() == ColorScheme::dark;
    const QColor light(0xf6, 0xf6, 0xf6);
    const QColor deep(0x1e, 0x1e, 0x1e);
    const QColor schemed = dark ? deep : light;
    switch (material) {
    case VisualEffectMaterial::light:
        return {light, 0.7};
    case VisualEffectMaterial::dark:
    case VisualEffectMaterial::hudWindow:
        return {deep, 0.75};
    case VisualEffectMaterial::selection:
        return {QColor(0x0a, 0x84, 0xff), 0.6};
    case VisualEffectMaterial::titlebar:
    case VisualEffectMaterial::headerView:
    case VisualEffectMaterial::windowBackground:
        return {schemed, 0.85};
    case VisualEffectMaterial::menu:
    case VisualEffectMaterial::popover:
    case VisualEffectMaterial::toolTip:
        return {schemed, 0.8};
    case VisualEffectMaterial::sidebar:
    case VisualEffectMaterial::sheet:
    case VisualEffectMaterial::underWindowBackground:
        return {schemed, 0.6};
    case VisualEffectMaterial::fullScreenUI:
    case VisualEffectMaterial::underPageBackground:
        return {schemed, 0.5};
    case VisualEffectMaterial::contentBackground:
        return {schemed, 0.9};
    case VisualEffectMaterial::appearanceBased:
        // Leaves the switch for the last return, the scheme's tint at 0.7.
        break;
    }
    return {schemed, 0.7};
}

VisualEffectBlurView::VisualEffectBlurView(VisualEffectMaterial material, VisualEffectBlendingMode blendingMode,
                                           VisualEffectState state, QWidget* parent)
    : QWidget(parent)
    , material_(material)
    , blendingMode_(blendingMode)
    , state_(state)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void VisualEffectBlurView::setMaterial(VisualEffectMaterial material)
{
    material_ = material;
    update();
}

void VisualEffectBlurView::setBlendingMode(VisualEffectBlendingMode blendingMode)
{
    blendingMode_ = blendingMode;
    update();
}

void VisualEffectBlurView::setState(VisualEffectState state)
{
    state_ = state;
    update();
}

bool VisualEffectBlurView::isEffectActive() const
{
    switch (state_) {
    case VisualEffectState::active:
        return true;
    case VisualEffectState::inactive:
        return false;
    case VisualEffectState::followsWindowActiveState:
        break;
    }
    return isActiveWindow();
}

void VisualEffectBlurView::paintEvent(QPaintEvent*)
{
    // Grabbing the parent paints this view too; that inner paint draws nothing.
    if (capturingBackdrop_)
        return;
    QPainter painter(this);
    const MaterialLook look = materialLook(material_);
    if (isEffectActive() && parentWidget()) {
        // Raised only around the grab, which renders the parent and its children before it
        // returns. Without it this method would enter itself and grab again without end.
        capturingBackdrop_ = true;
        const QImage backdrop = parentWidget()->grab(geometry()).toImage();
        capturingBackdrop_ = false;
        // A 300 by 150 view shrinks to 37 by 18. A side under 8 pixels would divide to 0 and give
        // a null image, hence the minimum of 1.
        const QImage small = backdrop.scaled(std::max(1, width() / blurFactor), std::max(1, height() / blurFactor),
                                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), small);
        QColor tint = look.tint;
        tint.setAlphaF(static_cast<float>(look.opacity));
        painter.fillRect(rect(), tint);
        return;
    }
    // The look's opacity is not applied here: with no backdrop drawn, the tint is laid on solid.
    painter.fillRect(rect(), look.tint);
}

} // namespace quarn::kit
