#pragma once

#include "designkit/Theme/QuarnAsset.h"

#include <QAbstractButton>
#include <QLinearGradient>
#include <functional>
#include <optional>

class QGraphicsDropShadowEffect;
class QLabel;

namespace quarn::kit {

enum class QuarnButtonStyle { primary, secondary, destructive, plain };

// What a style paints. The colours carry their light and dark values; only
// the destructive background differs between the schemes.
struct QuarnButtonColors {
    Color background;
    QLinearGradient gloss; // laid over the background
    Color foreground;      // title and icons
    Color shadow;
};
QuarnButtonColors colors(QuarnButtonStyle style);

// The kit's pill-shaped push button: an optional title between up to two
// icons, in one of four styles, as high as asked (36 points by default) and
// as wide as its container offers. The whole frame takes the click; an absent
// action makes the click do nothing. Disabled, it is drawn dimmed as the
// platform draws a disabled plain button, with no colours of its own.
class QuarnButton : public QAbstractButton {
    Q_OBJECT
public:
    QuarnButton(std::optional<QString> title, std::optional<QuarnAssetType> iconLeft,
                std::optional<QuarnAssetType> iconRight, std::optional<Bundle> bundle, QuarnButtonStyle style,
                std::optional<double> height = std::nullopt, std::function<void()> action = {},
                QWidget* parent = nullptr);

    QuarnButtonStyle style() const { return style_; }
    double buttonHeight() const { return height_; }
    QLabel* titleLabel() const { return title_; }
    QuarnAsset* leftIcon() const { return iconLeft_; }
    QuarnAsset* rightIcon() const { return iconRight_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyShadow();

    QuarnButtonStyle style_;
    double height_;
    std::function<void()> action_;
    QLabel* title_ = nullptr;
    QuarnAsset* iconLeft_ = nullptr;
    QuarnAsset* iconRight_ = nullptr;
    QGraphicsDropShadowEffect* effect_ = nullptr;
};

} // namespace quarn::kit
